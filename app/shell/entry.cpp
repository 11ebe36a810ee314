#include "app/shell/entry.h"

#include <QApplication>
#include <memory>

#include "app/core/globals.h"
#include "app/shell/application.h"
#include "app/shell/main_window.h"

namespace wk {

int RunProgram(int argc, char** argv) {
    // The language comes from the command line as given, before Qt takes
    // its own options out of it.
    LangIndex = LanguageFromArguments(argc, argv);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);  // hiding to the tray is not an end
    QCoreApplication::setApplicationName(QStringLiteral("wyrlakamera"));
    SetApplicationTitle(TitleOfLanguage(LangIndex));
    ResetTerminateRequest();

    // The main window first: it is the application's main form. The settings
    // window, the update window and the page templates belong to their areas,
    // which create them on first use.
    auto form = std::make_unique<TForm1>(QCoreApplication::applicationDirPath().toStdString());
    if (TerminateRequested()) return 1;
    form->show();
    const int code = QApplication::exec();
    return TerminateRequested() && !form->Closed() ? 1 : code;
}

}  // namespace wk
