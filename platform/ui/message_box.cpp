/*
 * Records each message in the UI trace, then passes it to the hook if one is set, or else blocks
 * in a modal box.
 */
#include "platform/ui/message_box.h"

#include <QMessageBox>

#include "platform/ui/ui_trace.h"

namespace wk {

namespace {
MessageHook& Hook() {
    static MessageHook hook;
    return hook;
}
}  // namespace

void SetMessageHook(MessageHook hook) {
    Hook() = std::move(hook);
}

void ShowInformation(QWidget* parent, const QString& caption, const QString& text) {
    UiTrace(QStringLiteral("message"), caption + QLatin1Char('\t') + text);
    if (Hook()) {
        Hook()(caption, text);
        return;
    }
    QMessageBox box(QMessageBox::Information, caption, text, QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("MessageBox"));
    box.setWindowModality(Qt::ApplicationModal);
    // Shown ahead of exec(), which returns only after the box closes, so the trace call gets a
    // visible box.
    box.show();
    UiTraceShown(&box);
    box.exec();
}

}  // namespace wk
