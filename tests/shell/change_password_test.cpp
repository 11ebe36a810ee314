// The change-password window: its checks in order, the store, the gateway
// and what happens when the store fails.
#include <sys/resource.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <csignal>

#include "app/core/credentials.h"
#include "app/core/globals.h"
#include "app/core/texts.h"
#include "app/shell/change_password_form.h"
#include "app/shell/login_form.h"
#include "platform/ui/color_button.h"
#include "platform/ui/round_panel.h"
#include "tests/shell/shell_fixture.h"

namespace wk::test {
namespace {

// Each test starts with the user "admin" and the password "Old123" stored, and a login window
// holding that name, from which the change-password window takes the user.
class ChangePassword : public ShellFixture {
  protected:
    void SetUp() override {
        ShellFixture::SetUp();
        StoreCredentials("admin", "Old123");
        login_ = std::make_unique<TFormLogin>();
        login_->EditUser->setText(QStringLiteral("admin"));
        // The window receives a plain pointer to the login window, so the login window is created
        // first.
        form_ = std::make_unique<TFormChangePassword>(nullptr, login_.get());
    }
    void TearDown() override {
        // The window that holds the pointer is destroyed before the login window it points to.
        form_.reset();
        login_.reset();
        ShellFixture::TearDown();
    }
    struct Outcome {
        int result = 0;
        bool stayedOpen = false;
        QString message;
    };
    // Types the three fields, presses Enter; cancels the window when it stays open.
    Outcome Submit(const QString& oldPassword, const QString& newPassword, const QString& repeat) {
        Outcome o;
        OnModal<TFormChangePassword>([&](TFormChangePassword* w) {
            w->Edit1->setText(oldPassword);
            w->Edit2->setText(newPassword);
            w->Edit3->setText(repeat);
            QTest::keyClick(w->Edit3, Qt::Key_Return);
            o.stayedOpen = w->isVisible();
            // A closed window has accepted the password: there is no message to read and nothing
            // to cancel, and exec() returns the window's own result.
            if (!o.stayedOpen) return;
            o.message = w->PanelBlad->isHidden() ? QString() : w->PanelBlad->text();
            // Without this cancel a window that stayed open would keep exec() from returning.
            w->Action2Execute();
        });
        o.result = form_->exec();
        return o;
    }
    // Comparing the raw bytes of the settings file before and after shows that nothing at all was
    // written, not just that the password is unchanged.
    std::string SettingsBytes() const { return ReadFileBytes(dir_.path() / "Rejestr.wk"); }

    std::unique_ptr<TFormLogin> login_;
    std::unique_ptr<TFormChangePassword> form_;
};

TEST_F(ChangePassword, ChecksComeInOrderAndEachLeavesTheWindowOpenAndTheStoreAlone) {
    struct Case {
        const char *oldPassword, *newPassword, *repeat;
        int lang;
        std::string message;
    };
    const std::string before = SettingsBytes();
    // Each row fails one check and passes those before it, except the last, which breaks several
    // at once. The text "abcdefghijk" has 11 characters, one over the limit of 10.
    const Case cases[] = {
        {"old123", "New1", "New1", 0, Txt(22)},      // wrong old password (case counts)
        {"Old123", "ab-c", "ab-c", 0, Txt(29)},      // hyphen
        {"Old123", "zażółć", "zażółć", 0, Txt(29)},  // letters with diacritics
        {"Old123", "ab cd", "ab cd", 0, Txt(29)},    // blank
        {"Old123", "abcdefghijk", "abcdefghijk", 0, "Max 10 znaków w haśle"},
        {"Old123", "abcdefghijk", "abcdefghijk", 1, "Max 10 characters in password"},
        {"Old123", "New1", "New2", 0, Txt(25)},
        {"wrong", "ab-c", "zzz", 0, Txt(22)},  // the first failing check wins
    };
    for (const Case& c : cases) {
        // Set before the window is shown, because the message about the length is chosen by
        // language when the check fails.
        LangIndex = c.lang;
        const Outcome o = Submit(c.oldPassword, c.newPassword, c.repeat);
        EXPECT_TRUE(o.stayedOpen) << c.newPassword;
        EXPECT_EQ(o.message.toStdString(), c.message) << c.newPassword;
        // 2 is the result of the cancel made by Submit.
        EXPECT_EQ(o.result, 2);
    }
    EXPECT_EQ(SettingsBytes(), before);
    EXPECT_TRUE(links_.gatewayCalls.empty());
}

TEST_F(ChangePassword, TheSamePasswordAgainClosesWithOneAndTouchesNothing) {
    const std::string before = SettingsBytes();
    // The third field differs from the second and the window still closes with 1, so an unchanged
    // password is recognised before the repetition is compared.
    const Outcome o = Submit("Old123", "Old123", "whatever");
    EXPECT_FALSE(o.stayedOpen);
    EXPECT_EQ(o.result, 1);
    EXPECT_EQ(SettingsBytes(), before);
    EXPECT_TRUE(links_.gatewayCalls.empty());
}

TEST_F(ChangePassword, AValidPasswordIsStoredThenChangedAtTheGateway) {
    // The new password has exactly 10 characters, the longest that is accepted.
    const Outcome o = Submit("Old123", "Nowe2024ab", "Nowe2024ab");
    EXPECT_FALSE(o.stayedOpen);
    EXPECT_EQ(o.result, 1);
    EXPECT_EQ(CheckLogin("admin", "Nowe2024ab"), 1);
    EXPECT_EQ(CheckLogin("admin", "Old123"), -1);
    ASSERT_EQ(links_.gatewayCalls.size(), 1u);
    // The gateway knows the user with "WK" in front of the name, and it is given the old password
    // along with the new one and its repetition.
    EXPECT_EQ(links_.gatewayCalls[0],
              (std::vector<std::string>{"WKadmin", "Old123", "Nowe2024ab", "Nowe2024ab"}));
    EXPECT_EQ(CountInLog("Blad zmiany hasla"), 0);
    EXPECT_TRUE(form_->dxfColorButtonHasloOk->isEnabled());
}

TEST_F(ChangePassword, AGatewayFailureIsOneLogLineAndTheLocalChangeStands) {
    // The gateway is called after the local store has succeeded, so its error cannot undo the
    // change: the window still closes with 1 and the new password is valid.
    links_.gatewayResult = -3;
    const Outcome o = Submit("Old123", "Abc9", "Abc9");
    EXPECT_EQ(o.result, 1);
    EXPECT_EQ(CheckLogin("admin", "Abc9"), 1);
    EXPECT_EQ(CountInLog("Blad zmiany hasla w Brance SMS WK"), 1);
    const std::string log = LogText();
    // The date-time text runs straight into the message, without a blank.
    const size_t at = log.find("Blad zmiany");
    ASSERT_NE(at, std::string::npos);
    // Together with the check above it makes log[at - 1] a valid index.
    ASSERT_GT(at, 0u);
    EXPECT_NE(log[at - 1], ' ');
}

TEST_F(ChangePassword, AnEmptyNewPasswordRepeatedEmptyIsStored) {
    // The checks on characters and length have nothing to object to in an empty text, and the
    // empty repetition matches it.
    const Outcome o = Submit("Old123", "", "");
    EXPECT_EQ(o.result, 1);
    EXPECT_EQ(CheckLogin("admin", ""), 1);
}

TEST_F(ChangePassword, AStoreThatFailsIsAnErrorAndTheGatewayKeepsTheOldPassword) {
    const std::string before = SettingsBytes();
    // Writes beyond a few bytes fail (EFBIG) while reads go on: the store
    // cannot replace its file.
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Exceeding the size limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write returns an error that the store can report.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    Outcome o;
    OnModal<TFormChangePassword>([&](TFormChangePassword* w) {
        QTest::keyClicks(w->Edit1, QStringLiteral("Old123"));
        QTest::keyClicks(w->Edit2, QStringLiteral("Brand9"));
        QTest::keyClicks(w->Edit3, QStringLiteral("Brand9"));
        // Just the soft limit is lowered. The hard limit stays, so the process may raise the soft
        // one again afterwards.
        struct rlimit tiny = saved;
        tiny.rlim_cur = 16;
        setrlimit(RLIMIT_FSIZE, &tiny);
        // The limit applies to every file the process writes, so it is in force for this one key
        // press and lifted straight after it.
        QTest::keyClick(w->Edit3, Qt::Key_Return);
        setrlimit(RLIMIT_FSIZE, &saved);
        o.stayedOpen = w->isVisible();
        o.message = w->PanelBlad->isHidden() ? QString() : w->PanelBlad->text();
        // The buttons have to be usable again after the failure, or the user could neither retry
        // nor leave.
        EXPECT_TRUE(w->dxfColorButtonHasloOk->isEnabled());
        EXPECT_TRUE(w->dxfColorButtonHasloClose->isEnabled());
        w->Action2Execute();
    });
    o.result = form_->exec();
    // Restores the limit and the signal handler for the tests that follow in this process, even if
    // the steps in the window stopped early.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_TRUE(o.stayedOpen);
    EXPECT_EQ(o.message.toStdString(), Txt(26));
    EXPECT_EQ(o.result, 2);
    // An empty list shows that the store comes first: when it fails, the gateway is not asked, and
    // both sides keep the same old password.
    EXPECT_TRUE(links_.gatewayCalls.empty());
    EXPECT_EQ(SettingsBytes(), before);
    EXPECT_EQ(CheckLogin("admin", "Old123"), 1);
}

TEST_F(ChangePassword, TypedTextSurvivesRepaintsAndTheErrorPanelGoingAway) {
    QString afterRepaint, afterTimer;
    bool focusOnOld = false;
    OnModal<TFormChangePassword>([&](TFormChangePassword* w) {
        focusOnOld = w->focusWidget() == w->Edit1;
        QTest::keyClicks(w->Edit1, QStringLiteral("Old123"));
        QTest::keyClicks(w->Edit2, QStringLiteral("Good1"));
        QTest::keyClicks(w->Edit3, QStringLiteral("Good2"));
        QTest::keyClick(w->Edit3, Qt::Key_Return);  // repetition differs: message up
        w->repaint();
        afterRepaint = w->Edit2->text();
        // Called by hand in place of waiting for the timer that takes the error message away.
        w->Timer1Timer();
        w->repaint();
        afterTimer = w->Edit3->text();
        w->Action2Execute();
    });
    form_->exec();
    EXPECT_TRUE(focusOnOld);
    EXPECT_EQ(afterRepaint, QStringLiteral("Good1"));
    EXPECT_EQ(afterTimer, QStringLiteral("Good2"));
    // A new showing starts empty.
    QString again = QStringLiteral("x");
    // The same window object is shown a second time. The text starts as "x", so the check for
    // empty fields also fails if these steps never ran.
    OnModal<TFormChangePassword>([&](TFormChangePassword* w) {
        again = w->Edit1->text() + w->Edit2->text() + w->Edit3->text();
        QTest::keyClick(w->Edit1, Qt::Key_Escape);
    });
    EXPECT_EQ(form_->exec(), 2);
    EXPECT_TRUE(again.isEmpty());
}

TEST_F(ChangePassword, TextsAndPanelPlace) {
    EXPECT_EQ(form_->Label1->text().toStdString(), Txt(30));
    EXPECT_EQ(form_->Label2->text().toStdString(), Txt(31));
    EXPECT_EQ(form_->Label3->text().toStdString(), Txt(153));
    EXPECT_EQ(form_->dxfColorButtonHasloOk->CaptionLines().value(0).toStdString(), Txt(32));
    EXPECT_EQ(form_->dxfColorButtonHasloClose->CaptionLines().value(0).toStdString(), Txt(14));
    for (QLineEdit* e : {form_->Edit1, form_->Edit2, form_->Edit3})
        EXPECT_EQ(e->echoMode(), QLineEdit::Password);
    // The message panel is centred on the height of the skin widget and not on the window's own.
    EXPECT_EQ(form_->PanelBlad->y(), (form_->Skin()->height() - form_->PanelBlad->height()) / 2);
}

}  // namespace
}  // namespace wk::test
