// The login window: the check, the error panel, Enter and Esc, and that no
// way of ending it but a matching login gives result 1.
#include "app/shell/login_form.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "app/core/texts.h"
#include "platform/ui/color_button.h"
#include "platform/ui/round_panel.h"
#include "tests/shell/shell_fixture.h"

namespace wk::test {
namespace {

// The credentials are stored before the window is created, and the window is destroyed before the
// base fixture cleans up, the reverse of the order in SetUp.
class LoginForm : public ShellFixture {
  protected:
    void SetUp() override {
        ShellFixture::SetUp();
        StoreCredentials("admin", "Secret12");
        login_ = std::make_unique<TFormLogin>();
    }
    void TearDown() override {
        login_.reset();
        ShellFixture::TearDown();
    }
    // Shows the window modally, runs act once it is up, returns the result.
    int Run(std::function<void(TFormLogin*)> act) {
        // The action is registered before exec(), because exec() blocks until the window ends. The
        // action therefore has to end the window itself, or the call would not return.
        OnModal<TFormLogin>(std::move(act));
        return login_->exec();
    }
    // The field is cleared first because the user name survives from one showing to the next;
    // typing would otherwise add to it. Real key events are sent, unlike with setText().
    static void Type(QLineEdit* e, const QString& text) {
        e->setFocus();
        e->clear();
        QTest::keyClicks(e, text);
    }
    std::unique_ptr<TFormLogin> login_;
};

TEST_F(LoginForm, TextsAndShape) {
    EXPECT_EQ(login_->LabelUser->text().toStdString(), Txt(18));
    EXPECT_EQ(login_->LabelHaslo->text().toStdString(), Txt(19));
    // value(0) gives an empty string when there is no caption line, so a missing caption fails the
    // comparison instead of reading past the list.
    EXPECT_EQ(login_->dxfColorButtonHasloOk->CaptionLines().value(0).toStdString(), Txt(21));
    EXPECT_EQ(login_->dxfColorButtonHasloClose->CaptionLines().value(0).toStdString(), Txt(13));
    EXPECT_EQ(login_->dxfColorButtonHasloZm->CaptionLines().value(0).toStdString(), Txt(20));
    EXPECT_EQ(login_->PanelBlad->text().toStdString(), Txt(17));
    EXPECT_EQ(login_->EditHaslo->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(login_->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_FALSE(login_->mask().contains(QPoint(0, 0)));
    // The error panel sits in the middle of the skin, one pixel low.
    const QRect skin = login_->dxfShapedForm1->geometry();
    EXPECT_EQ(login_->PanelBlad->x(), (skin.width() - login_->PanelBlad->width()) / 2);
    EXPECT_EQ(login_->PanelBlad->y(), (skin.height() - login_->PanelBlad->height()) / 2 + 1);
}

TEST_F(LoginForm, AMatchingLoginWithEnterGivesOne) {
    const int r = Run([](TFormLogin* w) {
        Type(w->EditUser, QStringLiteral("admin"));
        Type(w->EditHaslo, QStringLiteral("Secret12"));
        // No button is clicked: Return in the password field has to run the login check by itself.
        QTest::keyClick(w->EditHaslo, Qt::Key_Return);
    });
    EXPECT_EQ(r, 1);
}

TEST_F(LoginForm, AWrongLoginShowsTheErrorForTwoSecondsAfterTheLastTryAndStaysOpen) {
    bool openAfterWrong = false, panelShown = false;
    int remainingBeforeSecond = 0, remainingAfterSecond = 0;
    const int r = Run([&](TFormLogin* w) {
        // The capital A is the whole difference from the stored pair, so this is a wrong login.
        Type(w->EditUser, QStringLiteral("Admin"));
        Type(w->EditHaslo, QStringLiteral("Secret12"));
        QTest::mouseClick(w->dxfColorButtonHasloOk, Qt::LeftButton);
        openAfterWrong = w->isVisible();
        panelShown = !w->PanelBlad->isHidden();
        // Some of the two seconds pass, then the second try.
        EXPECT_TRUE(QTest::qWaitFor([&] { return w->Timer1->remainingTime() < 1800; }, 5000));
        // At this point less than 1800 ms remain. A restart brings the timer back near 2000, which
        // makes the two readings clearly different; without the wait they could be equal.
        remainingBeforeSecond = w->Timer1->remainingTime();
        // Key_Enter is the key of the numeric pad, a different code from the Key_Return used in
        // the test above.
        QTest::keyClick(w->EditHaslo, Qt::Key_Enter);
        remainingAfterSecond = w->Timer1->remainingTime();
        // The handler is called directly while the timer is still running, so it has to stop the
        // timer as well as hide the panel.
        w->Timer1Timer();
        EXPECT_TRUE(w->PanelBlad->isHidden());
        EXPECT_FALSE(w->Timer1->isActive());
        // The wrong tries left the window open; this ends it, and gives the result 2 checked
        // below.
        w->ActionCancelExecute();
    });
    EXPECT_TRUE(openAfterWrong);
    EXPECT_TRUE(panelShown);
    // The second try started the two seconds again.
    EXPECT_GT(remainingAfterSecond, remainingBeforeSecond);
    EXPECT_TRUE(login_->Timer1->isSingleShot());
    EXPECT_EQ(login_->Timer1->interval(), 2000);
    EXPECT_EQ(r, 2);
}

TEST_F(LoginForm, EveryOtherWayOfEndingItIsCancel) {
    // A plain QDialog gives 1 for accept() and 0 for reject(). Here both must give 2, since 1 is
    // reserved for a login that matched.
    const std::vector<std::pair<const char*, std::function<void(TFormLogin*)>>> ends = {
        {"Esc", [](TFormLogin* w) { QTest::keyClick(w->EditUser, Qt::Key_Escape); }},
        {"cancel button",
         [](TFormLogin* w) { QTest::mouseClick(w->dxfColorButtonHasloClose, Qt::LeftButton); }},
        {"window manager close", [](TFormLogin* w) { w->close(); }},
        {"hidden from outside", [](TFormLogin* w) { w->hide(); }},
        {"accept()", [](TFormLogin* w) { w->accept(); }},
        {"reject()", [](TFormLogin* w) { w->reject(); }},
    };
    for (const auto& [name, end] : ends) {
        login_->EditUser->setText(QStringLiteral("admin"));
        const int r = Run([&](TFormLogin* w) {
            // The password is set inside the action because showing the window empties it; the
            // user name survives and can be set before exec().
            w->EditHaslo->setText(QStringLiteral("Secret12"));  // even with a matching pair typed
            end(w);
        });
        EXPECT_EQ(r, 2) << name;
    }
}

TEST_F(LoginForm, EachShowingEmptiesThePasswordAndKeepsTheUserName) {
    bool focusOnUser = false;
    Run([&](TFormLogin* w) {
        focusOnUser = w->focusWidget() == w->EditUser;
        Type(w->EditUser, QStringLiteral("admin"));
        Type(w->EditHaslo, QStringLiteral("typed"));
        w->ActionCancelExecute();
    });
    // The starting text makes the test fail if the second action does not run, as an empty string
    // would look like an emptied field.
    QString user, password = QStringLiteral("not read");
    Run([&](TFormLogin* w) {
        user = w->EditUser->text();
        password = w->EditHaslo->text();
        w->ActionCancelExecute();
    });
    EXPECT_TRUE(focusOnUser);
    EXPECT_EQ(user, QStringLiteral("admin"));
    EXPECT_TRUE(password.isEmpty());
}

}  // namespace
}  // namespace wk::test
