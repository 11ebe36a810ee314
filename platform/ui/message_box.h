#pragma once
// The information message with an OK button. Tests may take the messages
// instead of showing them.
#include <QString>
#include <functional>

class QWidget;

namespace wk {

// Shows a modal message box with the information icon and an OK button.
void ShowInformation(QWidget* parent, const QString& caption, const QString& text);

// While set, ShowInformation calls the hook instead of showing a box.
using MessageHook = std::function<void(const QString& caption, const QString& text)>;
void SetMessageHook(MessageHook hook);

}  // namespace wk
