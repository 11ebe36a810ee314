/*
 * Keeps the process-wide title and terminate flag, and maps the language number 0, 1 or 2 to Qt's
 * catalogues and the window title. The flag outlives the call that sets it, so RunProgram can test
 * it both before and after the message loop.
 */
#include "app/shell/application.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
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
    // quit() has no effect before the loop runs; the flag set above keeps such an early request.
    QCoreApplication::quit();
}

bool TerminateRequested() {
    return g_terminate;
}
void ResetTerminateRequest() {
    g_terminate = false;
}

bool LoadQtTranslations(int lang) {
    // Static because Qt keeps only a pointer to an installed translator. Removing it first lets a
    // later call switch languages, including back to English.
    static QTranslator translator;
    QCoreApplication::removeTranslator(&translator);
    if (lang != 0 && lang != 2) return true;  // English needs none
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // Qt ships Norwegian as Bokmål in some releases and only Nynorsk in others.
    const char* const polish[] = {"qtbase_pl"};
    const char* const norwegian[] = {"qtbase_nb", "qtbase_nn"};
    // Once a catalogue loads, || skips the rest, so qtbase_nn is tried only after qtbase_nb fails.
    bool loaded = false;
    if (lang == 0)
        for (const char* name : polish)
            loaded = loaded || translator.load(QLatin1String(name), dir);
    else
        for (const char* name : norwegian)
            loaded = loaded || translator.load(QLatin1String(name), dir);
    return loaded && QCoreApplication::installTranslator(&translator);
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
