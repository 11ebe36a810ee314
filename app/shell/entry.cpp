#include "app/shell/entry.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/core/globals.h"
#include "app/shell/application.h"
#include "app/shell/main_window.h"
#include "app/shell/settings_wiring.h"
#include "app/shell/update_form.h"
#include "settings/config_api.h"

namespace wk {
namespace {

// Qt ends the process with abort() when it cannot open its display (no
// DISPLAY, or one where nothing listens). While the application object is
// made, such a fatal message ends the program with status 1 and a line
// of our own instead.
QtMessageHandler g_qtHandler = nullptr;

const char* NoDisplayText() {
    switch (LangIndex) {
        case 1:
            return "Wyrla Kamera: cannot open the display (DISPLAY is not set or nothing answers "
                   "there); the program ends.";
        case 2:
            return "Wyrla Kamera: kan ikke åpne skjermen (DISPLAY er ikke satt eller ingen svarer "
                   "der); programmet avsluttes.";
        default:
            return "Wyrla Kamera: nie można otworzyć ekranu (brak DISPLAY albo nic na nim nie "
                   "odpowiada); program kończy pracę.";
    }
}

void OnStartMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
        if (g_qtHandler)
            g_qtHandler(type, context, message);
        else
            std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
        return;
    }
    std::fprintf(stderr, "%s\n%s\n", message.toLocal8Bit().constData(), NoDisplayText());
    std::fflush(stderr);
    std::_Exit(1);
}

}  // namespace

int RunProgram(int argc, char** argv) {
    // The language comes from the command line as given, before Qt takes
    // its own options out of it.
    LangIndex = LanguageFromArguments(argc, argv);
    g_qtHandler = qInstallMessageHandler(OnStartMessage);
    QApplication app(argc, argv);
    qInstallMessageHandler(g_qtHandler);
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
