/*
 * Implements controls whose values can be set by code as well as by the user, with handlers that
 * other code attaches. The check box and radio group report changes from both sources, while the
 * combo box and link label react to the user alone. Out-of-range values are brought into range or
 * turned into "none" instead of raising errors. The line edit lets Qt carry out an edit first and
 * then takes it back if it broke the length limit.
 */
#include "settings/controls.h"

#include <QMouseEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

namespace wk {

WkCheckBox::WkCheckBox(QWidget* parent, const char* name) : QCheckBox(parent) {
    setObjectName(name);
    // toggled fires only on a real change, so setting the state it already has does not run
    // OnClick.
    connect(this, &QCheckBox::toggled, this, [this] {
        if (OnClick) OnClick();
    });
}

WkRadioGroup::WkRadioGroup(QWidget* parent, const char* name) : QGroupBox(parent) {
    setObjectName(name);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 4, 4);
    layout->setSpacing(0);
}

// Replaces the items and leaves none chosen, without running OnClick.
void WkRadioGroup::SetItems(const QStringList& items) {
    for (auto* b : buttons_) delete b;
    buttons_.clear();
    index_ = -1;
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], this);
        b->setObjectName(objectName() + QString::number(i));
        // The group keeps one choice itself, so "none chosen" can be shown.
        b->setAutoExclusive(false);
        // Qt has already flipped the button when clicked arrives, so a click on the chosen item
        // has to be checked again.
        connect(b, &QRadioButton::clicked, this, [this, i] {
            if (i == index_)
                buttons_[static_cast<size_t>(i)]->setChecked(
                    true);  // a click never clears the choice
            else
                Choose(i);
        });
        layout()->addWidget(b);
        buttons_.push_back(b);
    }
}

void WkRadioGroup::SetItemText(int item, const QString& text) {
    if (item >= 0 && item < Count()) Button(item)->setText(text);
}

// With three items, 7 becomes 2 and -5 becomes -1; an empty group always ends at -1.
void WkRadioGroup::SetItemIndex(int index) {
    index = std::max(index, -1);
    index = std::min(index, Count() - 1);
    if (index != index_) Choose(index);
}

void WkRadioGroup::Choose(int index) {
    // Stored before OnClick runs, so the handler reads the new index. The setChecked calls do not
    // emit clicked and so cannot lead back here.
    index_ = index;
    for (int i = 0; i < Count(); ++i) Button(i)->setChecked(i == index);
    if (OnClick) OnClick();
}

WkSpinEdit::WkSpinEdit(QWidget* parent, const char* name, int minValue, int maxValue)
    : QSpinBox(parent) {
    setObjectName(name);
    SetLimits(minValue, maxValue);
}

void WkSpinEdit::SetLimits(int minValue, int maxValue) {
    if (minValue == 0 && maxValue == 0)
        setRange(INT_MIN, INT_MAX);
    else
        setRange(minValue, maxValue);
}

int WkSpinEdit::Value() const {
    bool ok = false;
    // Reads the text itself, so digits still being typed count. With limits 1 to 3600, "5000"
    // gives 3600.
    const int v = cleanText().trimmed().toInt(&ok);
    if (!ok) return minimum();
    return std::clamp(v, minimum(), maximum());
}

WkEdit::WkEdit(QWidget* parent, const char* name, int maxTyped)
    : QLineEdit(parent), maxTyped_(maxTyped) {
    setObjectName(name);
}

// The limit is checked after each edit by hand (keys, input methods, drops,
// the context menu's paste); setText() never passes here, so code may put in
// any length, and a too-long text can still be shortened.
template <class Edit>
void WkEdit::Limited(const Edit& edit) {
    const QString before = text();
    const int cursor = cursorPosition();
    edit();
    const qsizetype now = text().size();
    // An edit is undone only if it ends over the limit and made the text longer. With a limit of
    // 80, going from 80 to 81 is undone, but cutting 90 to 89 stands. The whole edit is taken
    // back, not just the excess.
    if (maxTyped_ > 0 && now > maxTyped_ && now > before.size()) {
        setText(before);
        setCursorPosition(cursor);
    }
}

void WkEdit::keyPressEvent(QKeyEvent* e) {
    Limited([&] { QLineEdit::keyPressEvent(e); });
}

void WkEdit::inputMethodEvent(QInputMethodEvent* e) {
    Limited([&] { QLineEdit::inputMethodEvent(e); });
}

void WkEdit::dropEvent(QDropEvent* e) {
    Limited([&] { QLineEdit::dropEvent(e); });
}

void WkEdit::contextMenuEvent(QContextMenuEvent* e) {
    Limited([&] { QLineEdit::contextMenuEvent(e); });
}

WkComboBox::WkComboBox(QWidget* parent, const char* name, bool editable) : QComboBox(parent) {
    setObjectName(name);
    setEditable(editable);
    // Keeps Enter from adding typed text to the list, which would change the item count.
    if (editable) setInsertPolicy(QComboBox::NoInsert);
    connect(this, &QComboBox::activated, this, [this] {
        if (OnChange) OnChange();
    });
}

void WkComboBox::SetItemIndex(int index) {
    if (index < 0 || index >= count()) index = -1;
    setCurrentIndex(index);
    // Typed text can remain when the index was already -1, so it is cleared separately.
    if (index < 0 && isEditable()) setEditText({});
}

WkLinkLabel::WkLinkLabel(QWidget* parent, const char* name) : QLabel(parent) {
    setObjectName(name);
    setCursor(Qt::PointingHandCursor);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, QColor(0, 0, 200));
    setPalette(p);
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
}

void WkLinkLabel::mouseReleaseEvent(QMouseEvent* e) {
    QLabel::mouseReleaseEvent(e);
    // The release must fall inside the label, so dragging off it cancels the click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && OnClick)
        OnClick();
}

QLabel* NewLabel(QWidget* parent, const char* name, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

bool OwnEnabled(const QWidget* w) {
    // Qt sets this attribute on a widget disabled by its own call, not on one disabled through its
    // parent.
    return !w->testAttribute(Qt::WA_ForceDisabled);
}

}  // namespace wk
