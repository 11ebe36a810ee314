/*
 * Passes the command line to RunProgram and returns its exit code.
 */
#include "app/shell/entry.h"

int main(int argc, char** argv) {
    return wk::RunProgram(argc, argv);
}
