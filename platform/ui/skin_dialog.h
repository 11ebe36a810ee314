#pragma once
// A frameless modal window shaped and painted by its skin. Its results are
// the two of the login windows: 1 confirmed, 2 cancelled; every other way
// of ending it (Esc, the window manager's close, hiding) counts as cancel.
#include <QDialog>

#include "platform/ui/shaped_skin.h"

namespace wk {

inline constexpr int kModalOk = 1;
inline constexpr int kModalCancel = 2;

class SkinDialog : public QDialog {
    Q_OBJECT

  public:
    explicit SkinDialog(QWidget* parent = nullptr);

    // The skin picture; the window takes its size and outline.
    void SetSkin(const QImage& picture, const QBitmap& mask = QBitmap());
    ShapedSkin* Skin() const { return skin_; }

    // 1 only when the window ended with done(kModalOk); anything else is 2.
    int exec() override;
    // Closes with result 2.
    void reject() override;
    // Only done(kModalOk) confirms; accept() is not a way to confirm.
    void accept() override;
    void done(int result) override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    ShapedSkin* skin_;
};

}  // namespace wk
