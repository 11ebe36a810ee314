#pragma once

namespace wk {

// The program entry: language from the first argument, the forms in order,
// the message loop. Returns the process exit code.
int RunProgram(int argc, char** argv);

}  // namespace wk
