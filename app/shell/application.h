#pragma once
// The application object's few duties that are not Qt's own: its title and
// a terminate request that also holds when it comes before the message loop.
#include <QString>

namespace wk {

void SetApplicationTitle(const QString& title);
QString ApplicationTitle();

// Ends the message loop; asked before the loop runs, the loop ends at once.
void RequestTerminate();
bool TerminateRequested();
// Back to "not asked" (a new run in the same process, tests).
void ResetTerminateRequest();

// 1 English for "ang", 2 Norwegian for "nor", else 0 Polish; only the first
// argument counts, compared exactly.
int LanguageFromArguments(int argc, char** argv);
// Qt's own texts (standard dialogs, context menus) in the program's
// language; false when the catalogue is missing (they stay in English).
bool LoadQtTranslations(int lang);
// "Wyrla Kamera", "Wyrl Camera", "Wyrt Kamera".
QString TitleOfLanguage(int lang);

}  // namespace wk
