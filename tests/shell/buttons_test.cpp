// The button column and its lock, the wait panel, the clock, the Internet
// indicator and the tray icon.
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <thread>

#include "app/core/globals.h"
#include "app/core/texts.h"
#include "platform/sync/clock.h"
#include "platform/ui/color_button.h"
#include "platform/ui/round_panel.h"
#include "platform/ui/screens.h"
#include "platform/ui/tray_icon.h"
#include "tests/shell/shell_fixture.h"

namespace wk::test {
namespace {

using MainButtons = ShellFixture;

// The seven buttons that are locked and unlocked together: four layouts, settings, minimise and
// close. A button added to the column belongs here too, or the lock tests will not notice it.
std::vector<ColorButton*> Column(TForm1& f) {
    return {f.dxfColorButtonx1,    f.dxfColorButtonx4,  f.dxfColorButtonx9,   f.dxfColorButtonx16,
            f.dxfColorButtonAdmin, f.dxfColorButtonMin, f.dxfColorButtonClose};
}

TEST_F(MainButtons, LockAndUnlockSwitchTheWholeColumnAndTheTray) {
    TForm1& f = MakeForm();
    // Starts from a known unlocked state, so the checks after LockMainButtons show a real change.
    f.UnlockMainButtons();
    for (ColorButton* b : Column(f)) EXPECT_TRUE(b->isEnabled());
    EXPECT_TRUE(f.CoolTrayIcon1->Enabled());
    f.LockMainButtons();
    for (ColorButton* b : Column(f)) EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_FALSE(f.CoolTrayIcon1->Enabled());
    f.UnlockMainButtons();
    for (ColorButton* b : Column(f)) EXPECT_TRUE(b->isEnabled());
}

// The layout build is entered through a hook in the fake links, and from inside it the test tries
// a settings click, another layout click and a tray double click. Each would leave its own trace
// if it got through.
TEST_F(MainButtons, WhileALayoutIsBuiltNoButtonNorTheTrayReacts) {
    TForm1& f = MakeForm();
    ActivateCount = 1;  // no start-up sequence here
    f.show();
    f.UnlockMainButtons();
    f.CoolTrayIcon1->MinimiseToTray(&f);
    int restores = 0;
    QObject::connect(f.CoolTrayIcon1, &TrayIcon::DoubleClicked, [&] { ++restores; });
    bool lockedDuring = false;
    links_.duringShowCameras = [&] {
        lockedDuring = true;
        // The flag was set to true just above and is cleared by the first enabled button. It
        // starts as false outside, so a hook that never ran also fails the test.
        for (ColorButton* b : Column(f)) lockedDuring = lockedDuring && !b->isEnabled();
        QTest::mouseClick(f.dxfColorButtonAdmin, Qt::LeftButton);
        QTest::mouseClick(f.dxfColorButtonx9, Qt::LeftButton);
        f.CoolTrayIcon1->Activate(QSystemTrayIcon::DoubleClick);
    };
    QTest::mouseClick(f.dxfColorButtonx16, Qt::LeftButton);
    EXPECT_TRUE(lockedDuring);
    // The list holds the 16 that started the build and no 9, so the inner click was dropped and
    // not queued for later.
    EXPECT_EQ(links_.layouts, std::vector<int>{16});
    EXPECT_EQ(links_.configCalls, 0);
    EXPECT_EQ(restores, 0);
    for (ColorButton* b : Column(f)) EXPECT_TRUE(b->isEnabled());
    // The same double click works once the column is unlocked, which shows that the silence before
    // came from the lock and not from a missing connection.
    f.CoolTrayIcon1->Activate(QSystemTrayIcon::DoubleClick);
    EXPECT_EQ(restores, 1);
}

TEST_F(MainButtons, LayoutButtonsAskForTheirCountInsideTheMargins) {
    SetFirstMonitorSizeForTest({1024, 768});
    TForm1& f = MakeForm();
    f.UnlockMainButtons();
    // The clicks go in ascending order, so the recorded list checks both the count and the order
    // of the requests.
    for (auto [button, count] : {std::pair{f.dxfColorButtonx1, 1},
                                 {f.dxfColorButtonx4, 4},
                                 {f.dxfColorButtonx9, 9},
                                 {f.dxfColorButtonx16, 16}})
        QTest::mouseClick(button, Qt::LeftButton);
    f.ClickLayoutButton(5);  // not a layout
    // The 5 asked for directly is absent, since a count without a layout button is ignored.
    EXPECT_EQ(links_.layouts, (std::vector<int>{1, 4, 9, 16}));
    EXPECT_EQ(links_.marginLeft, 8);
    EXPECT_EQ(links_.marginTop, 38);
    EXPECT_EQ(links_.marginRight, 71);
    EXPECT_EQ(links_.marginBottom, 10);
}

// The fake settings window returns -1, the result of a cancelled one, and the buttons have to come
// back all the same. The mode 0 and camera -1 passed on select the general pages.
TEST_F(MainButtons, SettingsButtonOpensTheGeneralPagesAndUnlocksWhateverTheyReturn) {
    TForm1& f = MakeForm();
    f.UnlockMainButtons();
    links_.configResult = -1;
    bool lockedDuring = false;
    links_.duringShowConfig = [&] {
        lockedDuring = !f.dxfColorButtonClose->isEnabled() && !f.CoolTrayIcon1->Enabled();
    };
    QTest::mouseClick(f.dxfColorButtonAdmin, Qt::LeftButton);
    EXPECT_EQ(links_.configCalls, 1);
    EXPECT_EQ(links_.configMode, 0);
    EXPECT_EQ(links_.configCamera, -1);
    EXPECT_TRUE(lockedDuring);
    for (ColorButton* b : Column(f)) EXPECT_TRUE(b->isEnabled());
}

TEST_F(MainButtons, InfoPanelIsCharactersTimesTenWideAndCentredLeftOfMiddle) {
    SetFirstMonitorSizeForTest({800, 600});
    TForm1& f = MakeForm();
    f.ShowInfoPanel(QStringLiteral("abcdefghijklmnopqrst"), 0);
    // 20 characters times 10 give the width 200. Exact centring on 800 pixels would put x at 300,
    // and the panel stands 30 pixels to the left of that, at 270.
    EXPECT_EQ(f.PanelInfo->geometry(), QRect(270, 280, 200, 50));
    EXPECT_FALSE(f.PanelInfo->isHidden());
    EXPECT_EQ(f.PanelInfo->text(), QStringLiteral("abcdefghijklmnopqrst"));
    // Rounded corners: the corner pixel is outside the panel's outline.
    EXPECT_FALSE(f.PanelInfo->mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(f.PanelInfo->mask().contains(QPoint(100, 25)));
    // Ten pixels along the upper edge the rounding is over, so this point is inside the outline
    // again.
    EXPECT_TRUE(f.PanelInfo->mask().contains(QPoint(10, 0)));

    // Polish letters are two bytes in UTF-8, one character on the panel.
    const std::string polish = "Zamknięcie łączności";  // 20 characters
    // The text takes 24 bytes because four of its letters need two each; a width taken from bytes
    // would be 240 instead of 200.
    f.ShowInfoPanel(polish, 0);
    EXPECT_EQ(f.PanelInfo->width(), 200);
    f.ShowInfoPanel(Txt(209), 0);
    EXPECT_EQ(f.PanelInfo->width(), QString::fromUtf8(Txt(209)).size() * 10);

    // An empty text takes the panel down, so callers use the same method to show and to hide it.
    f.ShowInfoPanel(QString(), 0);
    EXPECT_TRUE(f.PanelInfo->isHidden());
}

TEST_F(MainButtons, InfoPanelBlocksForItsSecondsWithThePanelUp) {
    TForm1& f = MakeForm();
    QElapsedTimer t;
    t.start();
    // The call blocks for its one second, so the elapsed time can be read right after it. The
    // bound of 990 ms leaves a little room for timer granularity.
    f.ShowInfoPanel(QStringLiteral("wait"), 1);
    EXPECT_GE(t.elapsed(), 990);
    EXPECT_FALSE(f.PanelInfo->isHidden());
    t.restart();
    f.ShowInfoPanel(QStringLiteral("no wait"), 0);
    // With 0 seconds the call returns without waiting; the wide limit keeps a slow machine from
    // failing the test.
    EXPECT_LT(t.elapsed(), 900);
}

TEST_F(MainButtons, ClockShowsHoursWithoutLeadingZeroAndSeconds) {
    // TZ is UTC in tests.
    FakeClock clock(
        0, std::chrono::system_clock::time_point(std::chrono::seconds(1704164645)));  // 03:04:05
    SetCurrentClock(&clock);
    TForm1& f = MakeForm();
    // The handler is called directly, so the labels follow the fake clock without waiting for the
    // real timer.
    f.TimerClockTimer();
    EXPECT_EQ(f.LabelTime->text(), QStringLiteral("3:04"));
    EXPECT_EQ(f.LabelTimeS->text(), QStringLiteral("05"));
    // 03:04:05 plus 20 hours and 55 seconds is 23:05:00, which checks the carry from seconds into
    // minutes and the two-digit seconds.
    clock.Advance(std::chrono::hours(20) + std::chrono::seconds(55));
    f.TimerClockTimer();
    EXPECT_EQ(f.LabelTime->text(), QStringLiteral("23:05"));
    EXPECT_EQ(f.LabelTimeS->text(), QStringLiteral("00"));
    EXPECT_EQ(f.TimerClock->interval(), 1000);
    EXPECT_TRUE(f.TimerClock->isActive());
    // The fake clock lives on this stack frame, so it is taken out before the function returns and
    // leaves a dangling pointer behind.
    SetCurrentClock(nullptr);
}

TEST_F(MainButtons, InternetTimerBlinksThePictureAndCtrlIAsksOnlyAnExistingPanelSet) {
    TForm1& f = MakeForm();
    EXPECT_FALSE(f.TimerInternet()->isActive());
    EXPECT_EQ(f.TimerInternet()->interval(), 500);
    // The timer is not running, so each call here is exactly one blink step: the first shows the
    // picture, the second hides it.
    f.TimerInternetTimer();
    EXPECT_FALSE(f.ImageInternet()->isHidden());
    f.TimerInternetTimer();
    EXPECT_TRUE(f.ImageInternet()->isHidden());

    ActivateCount = 1;
    f.show();
    QApplication::setActiveWindow(&f);
    // The shortcut needs the window to be active, and activation arrives through the event loop,
    // so the test waits for it before sending keys.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    QTest::keyClick(&f, Qt::Key_I, Qt::ControlModifier);
    // Without a panel set the shortcut does nothing; once links_.cameras is true the same key
    // makes one call.
    EXPECT_EQ(links_.detectorCalls, 0);
    links_.cameras = true;
    QTest::keyClick(&f, Qt::Key_I, Qt::ControlModifier);
    EXPECT_EQ(links_.detectorCalls, 1);
}

TEST_F(MainButtons, TrayStateTakesOnlyItsThreeColoursFromAnyThread) {
    TForm1& f = MakeForm();
    EXPECT_EQ(f.TrayState(), 0);
    SetTrayIconState(1);
    EXPECT_EQ(f.TrayState(), 1);
    // 7 is outside the known states and is dropped, so the state stays at 1.
    SetTrayIconState(7);
    EXPECT_EQ(f.TrayState(), 1);
    std::thread([] { SetTrayIconState(2); }).join();
    // join only proves that the call on the other thread returned. The change itself may still be
    // waiting for the window's thread, so events are processed before the state is read.
    Pump(20);
    EXPECT_EQ(f.TrayState(), 2);
    // Equal cache keys mean the same icon data, so this compares the picture shown and not just
    // the state number.
    EXPECT_EQ(f.CoolTrayIcon1->Icon().cacheKey(), f.ImageListGreen.cacheKey());
}

TEST_F(MainButtons, MinimiseWithoutATrayIsAnOrdinaryMinimiseAndADoubleClickRestores) {
    TForm1& f = MakeForm();
    ActivateCount = 1;
    f.show();
    // The rest depends on a platform without a tray; where one exists, minimising would take
    // another path, so the test stops here.
    ASSERT_FALSE(TrayIcon::Available());  // offscreen has none
    QTest::mouseClick(f.dxfColorButtonMin, Qt::LeftButton);
    EXPECT_TRUE(f.isMinimized());
    EXPECT_TRUE(f.isVisible());  // still reachable through the taskbar
    f.CoolTrayIcon1->Activate(QSystemTrayIcon::DoubleClick);
    EXPECT_FALSE(f.isMinimized());
    EXPECT_TRUE(f.isVisible());
    f.CoolTrayIcon1->Activate(QSystemTrayIcon::Trigger);  // a single click does nothing
    EXPECT_TRUE(f.isVisible());
}

}  // namespace
}  // namespace wk::test
