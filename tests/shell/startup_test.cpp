// The start checks and the start-up sequence: refusals, the login, the
// run marker and the silent login after an unclean end.
#include <QLineEdit>
#include <QTest>
#include <filesystem>

#include "app/core/globals.h"
#include "app/core/system.h"
#include "app/core/texts.h"
#include "app/shell/application.h"
#include "app/shell/change_password_form.h"
#include "app/shell/login_form.h"
#include "platform/ui/color_button.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/test_name.h"

namespace wk::test {
namespace {

// Stores valid credentials for each test but builds no window, because a marker, a forced version
// or preset link results must be in place before MakeForm or FormActivate looks at them.
class Startup : public ShellFixture {
  protected:
    void SetUp() override {
        ShellFixture::SetUp();
        StoreCredentials("admin", "Secret12");
    }
    void TearDown() override {
        // Tests here force this variable and the base TearDown does not clear it, so it would
        // otherwise carry over to later tests in the same process.
        unsetenv("WK_DX_PROBE");
        ShellFixture::TearDown();
    }
    static void LogIn(TFormLogin* w, const char* password = "Secret12") {
        w->EditUser->setText(QStringLiteral("admin"));
        w->EditHaslo->setText(QString::fromUtf8(password));
        w->ActionOKExecute();
    }
    // An empty file is enough, since it is the existence of the marker that counts. Call it before
    // the window is made.
    void MakeMarker() { WriteFileBytes(dir_.path() / "Run.wk", ""); }
};

// The value forced through WK_DX_PROBE and the complete message it must lead to.
struct ProbeCase {
    const char* forced;
    std::string text;
};

class ProbeRefusal : public Startup, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(ProbeRefusal, AnOldOrMissingMediaLayerEndsTheStartWithoutAnyTrace) {
    // Set before MakeForm, because the check happens during construction and its message is
    // examined directly afterwards.
    setenv("WK_DX_PROBE", GetParam().forced, 1);
    TForm1& f = MakeForm();
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].first.toStdString(), Txt(11));
    EXPECT_EQ(messages_[0].second.toStdString(), GetParam().text);
    EXPECT_TRUE(TerminateRequested());
    // The refusal itself uses up the first activation, so the explicit FormActivate that follows
    // must load no settings and show no login.
    EXPECT_EQ(ActivateCount, 1);
    f.FormActivate();  // never runs after a refusal
    EXPECT_EQ(links_.loadCalls, 0);
    EXPECT_EQ(ModalsSeen(), 0);
    // Closing a refused window must not write a closing line either, as no start was ever logged.
    f.close();
    EXPECT_FALSE(MarkerExists());
    EXPECT_EQ(CountInLog("Zamknięcie"), 0);
    EXPECT_EQ(CountInLog("Uruchomienie"), 0);
    // The folders were made all the same.
    EXPECT_TRUE(std::filesystem::is_directory(dir_.path() / "Konwerter"));
}

INSTANTIATE_TEST_SUITE_P(
    Versions, ProbeRefusal,
    ::testing::Values(ProbeCase{"none", std::string(Txt(191)) + Txt(193)},
                      ProbeCase{"fail", std::string(Txt(191)) + Txt(193)},
                      ProbeCase{"8.1", std::string(Txt(192)) + "8.1" + Txt(193)},
                      ProbeCase{"8.1b", std::string(Txt(192)) + "8.1b" + Txt(193)}),
    [](const auto& tpi) { return TestNameOf(std::string("probe ") + tpi.param.forced); });

TEST_F(Startup, AVersionOfNineOrMoreStarts) {
    // "10.1" matters here: compared as text it would sort before "9.0" and be refused, so the
    // major version has to be compared as a number.
    for (const char* v : {"9.0", "9.0c", "10.1"}) {
        setenv("WK_DX_PROBE", v, 1);
        MakeForm();
        EXPECT_TRUE(messages_.empty()) << v;
        EXPECT_FALSE(TerminateRequested()) << v;
        DestroyForm();
        // Emptying the lock folder lets the next window claim the single-instance name again;
        // without it the next round could be refused as a second instance.
        std::filesystem::remove_all(runtimeDir_);
        std::filesystem::create_directories(runtimeDir_);
    }
}

TEST_F(Startup, ASecondInstanceIsRefusedAfterItCleanedUpAndMadeTheFolders) {
    // The first call claims the name and returns false, so the window made below finds it taken,
    // though both live in this one process.
    ASSERT_FALSE(IsAlreadyRunning("Dodadodizar"));  // this process is "the first instance" now
    // The missing folder and the leftover file give the refused start something to do, which shows
    // that both jobs come before the instance check ends it.
    std::filesystem::remove_all(dir_.path() / "WAP");
    WriteFileBytes(dir_.path() / "setup.exe", "x");
    MakeForm(1);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].first.toStdString(), "Wyrl Camera - Information");
    EXPECT_EQ(messages_[0].second.toStdString(), "Wyrl Camera is already run.");
    EXPECT_TRUE(TerminateRequested());
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "setup.exe"));
    EXPECT_TRUE(std::filesystem::is_directory(dir_.path() / "WAP"));
}

TEST_F(Startup, SettingsThatCannotBeLoadedOrAppliedEndTheStart) {
    for (int which = 0; which < 2; ++which) {
        // Assigning a fresh value resets the counters and results but keeps the object's address,
        // so the pointer handed to SetLinks in SetUp stays valid. Round 0 then fails the load,
        // round 1 the apply.
        links_ = FakeLinks();
        (which == 0 ? links_.loadResult : links_.applyResult) = -1;
        messages_.clear();
        TForm1& f = MakeForm();
        f.FormActivate();
        ASSERT_EQ(messages_.size(), 1u) << which;
        EXPECT_EQ(messages_[0].second.toStdString(), Txt(15));
        EXPECT_TRUE(TerminateRequested());
        // No login window exists yet, so the settings are dealt with before it is created.
        EXPECT_EQ(f.FormLogin(), nullptr);
        EXPECT_EQ(ModalsSeen(), 0);
        EXPECT_EQ(CountInLog("Uruchomienie"), 0);
        EXPECT_FALSE(MarkerExists());
        DestroyForm();
        // The request is global and outlives the window; left set, it would make the second
        // round's check pass without proving anything.
        ResetTerminateRequest();
        std::filesystem::remove_all(runtimeDir_);
        std::filesystem::create_directories(runtimeDir_);
    }
}

TEST_F(Startup, ANormalStartLogsInThenLogsStartsTheCamerasAndLeavesTheMarker) {
    TForm1& f = MakeForm();
    bool changeDisabled = false, placed = false;
    // Stays -1 if the handler never runs, which keeps that case apart from the expected 0 cameras.
    int camerasBeforeLogin = -1;
    OnModal<TFormLogin>([&](TFormLogin* w) {
        changeDisabled = !w->dxfColorButtonHasloZm->isEnabled();
        // Centred within the main window, not on the screen: a main window 1280 wide and a login
        // 400 wide, for instance, give x = 440.
        placed = w->pos() == QPoint((f.width() - w->width()) / 2, (f.height() - w->height()) / 2);
        camerasBeforeLogin = static_cast<int>(links_.layouts.size());
        // The wrong password comes first to show that the same window stays open and accepts a
        // second try.
        LogIn(w, "wrong");
        EXPECT_TRUE(w->isVisible());
        LogIn(w);
    });
    f.FormActivate();
    EXPECT_TRUE(changeDisabled);
    EXPECT_TRUE(placed);
    EXPECT_EQ(camerasBeforeLogin, 0);
    EXPECT_TRUE(GuiUnlocked);
    EXPECT_FALSE(RunMarkerFound);
    // A single entry of 4 means one request for cameras, for the four-camera layout.
    EXPECT_EQ(links_.layouts, std::vector<int>{4});
    EXPECT_EQ(links_.loadCalls, 1);
    EXPECT_EQ(links_.applyCalls, 1);
    EXPECT_EQ(links_.logConfigCalls, 1);
    EXPECT_TRUE(SoundOK);
    EXPECT_TRUE(MarkerExists());
    EXPECT_EQ(CountInLog(" --- Uruchomienie 2.0.0.1 ---\r\n"), 1);
    for (ColorButton* b : {f.dxfColorButtonx1, f.dxfColorButtonx16, f.dxfColorButtonClose})
        EXPECT_TRUE(b->isEnabled());
    auto* change = f.FormChangePassword();
    ASSERT_NE(change, nullptr);
    // Expected 30 pixels to the right of the login and 20 above it, so a login at (440, 200) puts
    // it at (470, 180).
    EXPECT_EQ(change->pos(), f.FormLogin()->pos() + QPoint(30, -20));
    EXPECT_EQ(links_.checkVersionCalls, 0);

    f.FormActivate();  // a later activation repeats nothing
    EXPECT_EQ(CountInLog("Uruchomienie"), 1);
    EXPECT_EQ(links_.layouts.size(), 1u);
}

TEST_F(Startup, SoundsThatFailAreOneLineWithoutADate) {
    links_.soundResult = -1;
    TForm1& f = MakeForm();
    OnModal<TFormLogin>([](TFormLogin* w) { LogIn(w); });
    f.FormActivate();
    EXPECT_FALSE(SoundOK);
    // The pattern starts with the end of the start line, so a match proves that the sound line
    // follows directly, with no date in between.
    EXPECT_NE(LogText().find("---\r\n Blad inicjalizacji dzwieku!\r\n"), std::string::npos);
}

TEST_F(Startup, CancelOrCloseAtTheFirstLoginEndsThroughTheOrderlyShutdown) {
    // Round 0 presses Esc, round 1 closes the window. Both rounds write to the same log, hence how
    // + 1 closing lines.
    for (int how = 0; how < 2; ++how) {
        TForm1& f = MakeForm();
        OnModal<TFormLogin>([how](TFormLogin* w) {
            if (how == 0)
                QTest::keyClick(w->EditUser, Qt::Key_Escape);
            else
                w->close();
        });
        f.FormActivate();
        EXPECT_TRUE(f.Closed()) << how;
        EXPECT_FALSE(GuiUnlocked);
        EXPECT_TRUE(links_.layouts.empty());
        EXPECT_EQ(CountInLog("Uruchomienie"), 0);
        EXPECT_EQ(CountInLog(" --- Zamknięcie --- \r\n"), how + 1);
        EXPECT_FALSE(MarkerExists());
        DestroyForm();
        std::filesystem::remove_all(runtimeDir_);
        std::filesystem::create_directories(runtimeDir_);
    }
}

TEST_F(Startup, AfterAnUncleanEndTheCamerasStartFirstThenTheLoginComesOverThem) {
    MakeMarker();
    TForm1& f = MakeForm();
    int camerasAtLogin = -1;
    // Both flags start with the opposite of the expected value, so the test fails if the login
    // never appears.
    bool lockedAtLogin = false, unlockedAtLogin = true;
    OnModal<TFormLogin>([&](TFormLogin* w) {
        camerasAtLogin = static_cast<int>(links_.layouts.size());
        lockedAtLogin = !f.dxfColorButtonx4->isEnabled() && !f.dxfColorButtonClose->isEnabled();
        unlockedAtLogin = GuiUnlocked;
        LogIn(w);
    });
    f.FormActivate();
    EXPECT_TRUE(RunMarkerFound);
    // One layout already exists when the login opens, against none in a normal start. The controls
    // stay locked until the password is accepted.
    EXPECT_EQ(camerasAtLogin, 1);
    EXPECT_TRUE(lockedAtLogin);
    EXPECT_FALSE(unlockedAtLogin);
    EXPECT_TRUE(GuiUnlocked);
    EXPECT_TRUE(f.dxfColorButtonClose->isEnabled());
    EXPECT_EQ(CountInLog("Uruchomienie"), 1);
    EXPECT_TRUE(MarkerExists());
}

TEST_F(Startup, CancelAtTheLoginOverTheCamerasClosesAndDeletesTheMarker) {
    MakeMarker();
    TForm1& f = MakeForm();
    OnModal<TFormLogin>([](TFormLogin* w) { QTest::keyClick(w->EditHaslo, Qt::Key_Escape); });
    f.FormActivate();
    EXPECT_TRUE(f.Closed());
    EXPECT_EQ(links_.destroyCalls, 1);
    // Unlike a cancel at a normal first login, the start was already logged and the cameras were
    // running, so both log lines appear and the cameras are destroyed once.
    EXPECT_EQ(CountInLog("Uruchomienie"), 1);
    EXPECT_EQ(CountInLog("Zamknięcie"), 1);
    EXPECT_FALSE(MarkerExists());
}

TEST_F(Startup, AMarkerWithoutStoredCredentialsClosesAtOnce) {
    // SetUp has already stored credentials, so the registry file is deleted to leave the start
    // without any.
    std::filesystem::remove(dir_.path() / "Rejestr.wk");
    MakeMarker();
    TForm1& f = MakeForm();
    f.FormActivate();
    EXPECT_TRUE(f.Closed());
    // No handler is armed because no login may appear: with nothing to check a password against,
    // the program closes and removes the marker without starting cameras.
    EXPECT_EQ(ModalsSeen(), 0);
    EXPECT_TRUE(links_.layouts.empty());
    EXPECT_EQ(CountInLog("Zamknięcie"), 1);
    EXPECT_FALSE(MarkerExists());
}

TEST_F(Startup, TheUpdateCheckRunsOnlyWhenAutomaticUpdateIsOn) {
    // Travels through LoadGeneralConfig into CfgAutoUpgrade, so it must be set before
    // FormActivate. The normal start test covers the default, where no check is made.
    links_.autoUpgrade = true;
    links_.newVersion = "2.1.0.0";
    TForm1& f = MakeForm();
    OnModal<TFormLogin>([](TFormLogin* w) { LogIn(w); });
    f.FormActivate();
    EXPECT_EQ(links_.checkVersionCalls, 1);
    EXPECT_EQ(links_.showVersionCalls, 1);
    // The version returned by CheckNewVersion has to end up in this global as well as trigger the
    // notice.
    EXPECT_EQ(NewVersionText, "2.1.0.0");
}

}  // namespace
}  // namespace wk::test
