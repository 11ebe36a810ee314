#include "app/shell/application.h"

#include <QCoreApplication>
#include <cstring>

namespace wk {

namespace {
QString g_title;
bool g_terminate = false;
}  // namespace

void SetApplicationTitle(const QString& title) {
    g_title = title;
}
QString ApplicationTitle() {
    return g_title;
}

void RequestTerminate() {
    g_terminate = true;
    QCoreApplication::quit();
}

bool TerminateRequested() {
    return g_terminate;
}
void ResetTerminateRequest() {
    g_terminate = false;
}

int LanguageFromArguments(int argc, char** argv) {
    if (argc < 2 || !argv || !argv[1]) return 0;
    if (std::strcmp(argv[1], "ang") == 0) return 1;
    if (std::strcmp(argv[1], "nor") == 0) return 2;
    return 0;
}

QString TitleOfLanguage(int lang) {
    switch (lang) {
        case 1:
            return QStringLiteral("Wyrl Camera");
        case 2:
            return QStringLiteral("Wyrt Kamera");
        default:
            return QStringLiteral("Wyrla Kamera");
    }
}

}  // namespace wk
