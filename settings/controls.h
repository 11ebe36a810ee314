#pragma once
// Small controls for the settings window. The settings store keeps its values
// in these controls, so they behave the way the store relies on: a spin edit
// clamps to its limits, a radio group clamps its index, setting a check box
// or a radio group from code runs its click handler, and a length limit
// stops typing but never cuts text that code puts in.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QStringList>
#include <functional>
#include <vector>

namespace wk {

using Handler = std::function<void()>;

// OnClick runs whenever the state changes, by a click or by SetChecked.
class WkCheckBox : public QCheckBox {
  public:
    WkCheckBox(QWidget* parent, const char* name);
    void SetChecked(bool on) { setChecked(on); }
    bool Checked() const { return isChecked(); }
    Handler OnClick;
};

// A titled group of radio items with one item index (-1 none chosen). An
// index below -1 becomes -1, one past the last item becomes the last item.
// OnClick runs when the chosen item changes, by a click or by SetItemIndex.
class WkRadioGroup : public QGroupBox {
  public:
    WkRadioGroup(QWidget* parent, const char* name);
    void SetItems(const QStringList& items);
    void SetItemText(int item, const QString& text);
    int Count() const { return static_cast<int>(buttons_.size()); }
    int ItemIndex() const { return index_; }
    void SetItemIndex(int index);
    QRadioButton* Button(int item) const { return buttons_.at(static_cast<size_t>(item)); }
    Handler OnClick;

  private:
    void Choose(int index);
    std::vector<QRadioButton*> buttons_;
    int index_ = -1;
};

// A spin edit with a lower and an upper limit; both limits 0 means none.
// Value() is the number in the text, or the lower limit when the text is
// not a number.
class WkSpinEdit : public QSpinBox {
  public:
    WkSpinEdit(QWidget* parent, const char* name, int minValue, int maxValue);
    void SetLimits(int minValue, int maxValue);
    void SetValue(int v) { setValue(v); }
    int Value() const;
};

// A line edit whose length limit applies to typing only: text set by code
// keeps its length, and a too-long text can still be shortened by hand.
class WkEdit : public QLineEdit {
  public:
    WkEdit(QWidget* parent, const char* name, int maxTyped = 0);
    void SetMaxTyped(int n) { maxTyped_ = n; }
    int MaxTyped() const { return maxTyped_; }
    void SetText(const std::string& utf8) { setText(QString::fromStdString(utf8)); }
    std::string Text() const { return text().toStdString(); }

  protected:
    void keyPressEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

  private:
    // Undoes an edit by hand that made the text longer than the limit.
    template <class Edit>
    void Limited(const Edit& edit);
    int maxTyped_ = 0;
};

// A combo box with an item index; an index outside the list chooses no item.
// OnChange runs only when the user picks an item, as code calls the change
// handlers itself after it has set the index.
class WkComboBox : public QComboBox {
  public:
    WkComboBox(QWidget* parent, const char* name, bool editable = false);
    int ItemIndex() const { return currentIndex(); }
    void SetItemIndex(int index);
    std::string Text() const { return currentText().toStdString(); }
    Handler OnChange;
};

// A label that runs OnClick when it is clicked (the link labels).
class WkLinkLabel : public QLabel {
  public:
    WkLinkLabel(QWidget* parent, const char* name);
    Handler OnClick;

  protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
};

// A plain label with an object name (the window's captions).
QLabel* NewLabel(QWidget* parent, const char* name, const QString& text = {});

// True unless the widget itself was disabled (its parents do not count),
// as a control's own Enabled property.
bool OwnEnabled(const QWidget* w);

}  // namespace wk
