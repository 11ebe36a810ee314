#include "app/shell/entry.h"

#include <QApplication>
#include <memory>

#include "app/core/globals.h"
#include "app/shell/application.h"
#include "app/shell/main_window.h"
#include "app/shell/settings_wiring.h"
#include "app/shell/update_form.h"
#include "settings/config_api.h"

namespace wk {

int RunProgram(int argc, char** argv) {
    // The language comes from the command line as given, before Qt takes
    // its own options out of it.
    LangIndex = LanguageFromArguments(argc, argv);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);  // hiding to the tray is not an end
    QCoreApplication::setApplicationName(QStringLiteral("wyrlakamera"));
    SetApplicationTitle(TitleOfLanguage(LangIndex));
    LoadQtTranslations(LangIndex);
    ResetTerminateRequest();
    InstallShellServices();

    // The main window first: it is the application's main form. Then the
    // settings window, hidden for the whole run; it is created even when the
    // main window asked to end, as the loop then ends at once. Then the
    // update window.
    auto form = std::make_unique<TForm1>(QCoreApplication::applicationDirPath().toStdString());
    CreateConfigWindow(form.get());
    struct ConfigWindowEnd {
        ~ConfigWindowEnd() { DestroyConfigWindow(); }
    } configWindowEnd;
    CreateUpdateForm(form.get());
    struct UpdateWindowEnd {
        ~UpdateWindowEnd() { DestroyUpdateForm(); }
    } updateWindowEnd;
    if (TerminateRequested()) return 1;
    form->show();
    const int code = QApplication::exec();
    return TerminateRequested() && !form->Closed() ? 1 : code;
}

}  // namespace wk
