#include "app/shell/entry.h"

#include <QApplication>
#include <QTimer>

#include "app/core/globals.h"

namespace wk {

int RunProgram(int argc, char** argv) {
    QApplication app(argc, argv);
    // The windows arrive with the shell; until then the program starts and ends.
    QTimer::singleShot(0, &app, &QApplication::quit);
    return app.exec();
}

}  // namespace wk
