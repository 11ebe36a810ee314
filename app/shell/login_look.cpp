// Controls of the login windows, in one look.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include "app/shell/login_form.h"
#include "platform/ui/color_button.h"
#include "platform/ui/round_panel.h"

namespace wk::login_look {

// The parent owns the label, as with the other widgets made here, so callers keep the pointer
// without deleting it.
QLabel* Title(QWidget* parent, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QStringLiteral("LabelTitle"));
    QFont f = l->font();
    f.setPointSize(10);
    f.setBold(true);
    l->setFont(f);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, Qt::white);
    l->setPalette(p);
    l->setGeometry(16, 8, 300, 20);
    // Mouse presses pass through the title to the widget beneath it.
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

// The label is created without text; the form's text function fills it in later. Right alignment
// puts the words next to the field beside them.
QLabel* Label(QWidget* parent, const char* name, const QRect& geometry) {
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(geometry);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, QColor(214, 222, 232));
    l->setPalette(p);
    return l;
}

QLineEdit* TextEdit(QWidget* parent, const char* name, const QRect& geometry) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setGeometry(geometry);
    // Both border rules are 1px wide, so gaining focus changes the colour without moving the text.
    e->setStyleSheet(QStringLiteral(
        "QLineEdit { background: #0d1218; color: #e8eef4; border: 1px solid #4b5a6a;"
        " border-radius: 3px; padding: 1px 6px; selection-background-color: #3d6a99; }"
        "QLineEdit:focus { border: 1px solid #78a8d8; }"));
    return e;
}

QLineEdit* PasswordEdit(QWidget* parent, const char* name, const QRect& geometry) {
    QLineEdit* e = TextEdit(parent, name, geometry);
    // Only the display is masked; text() still returns what was typed, which the login check
    // relies on.
    e->setEchoMode(QLineEdit::Password);
    return e;
}

ColorButton* Button(QWidget* parent, const char* name, const QRect& geometry, const QColor& color) {
    auto* b = new ColorButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(geometry);
    b->SetColor(color);
    QFont f = b->font();
    f.setBold(true);
    b->setFont(f);
    return b;
}

RoundPanel* ErrorPanel(QWidget* parent, const QSize& size) {
    auto* p = new RoundPanel(30, parent);
    p->setObjectName(QStringLiteral("PanelBlad"));
    p->resize(size);
    // The outline comes after resize so that it is made for the panel's final size.
    p->ApplyOutline();
    p->SetColors(QColor(178, 44, 36), Qt::white);
    QFont f = p->font();
    f.setBold(true);
    p->setFont(f);
    // A child that is not hidden explicitly would appear together with its parent.
    p->hide();
    return p;
}

// The timer comes back stopped and unconnected. The form connects timeout to its hiding handler
// and starts the timer each time it shows a message.
QTimer* MessageTimer(QObject* parent) {
    auto* t = new QTimer(parent);
    t->setSingleShot(true);
    t->setInterval(2000);
    return t;
}

// Ties several keys to one action: {Key_Return, Key_Enter} makes the main key and the keypad key
// trigger the same handler.
QAction* KeyAction(QWidget* parent, std::initializer_list<int> keys) {
    auto* a = new QAction(parent);
    QList<QKeySequence> seqs;
    for (int k : keys) seqs.append(QKeySequence(k));
    a->setShortcuts(seqs);
    a->setShortcutContext(Qt::WindowShortcut);
    // A shortcut works only once its action has been added to a widget; being the action's parent
    // is not enough.
    parent->addAction(a);
    return a;
}

}  // namespace wk::login_look
