#pragma once
// A line-per-event record of what the windows did, for tests that drive
// the real program from outside: appended to the file named by the
// environment variable WK_UI_TRACE when it is set, otherwise nothing.
#include <QString>

class QWidget;

namespace wk {

void UiTrace(const QString& kind, const QString& detail = QString());
// "shown <object name> <window id>" for a window that has just been shown.
void UiTraceShown(QWidget* window);

}  // namespace wk
