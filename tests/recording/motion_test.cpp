// The detection timer and the motion alarms on the GUI thread.
#include <gtest/gtest.h>

#include <QTimer>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/core/globals.h"
#include "app/core/log.h"
#include "app/core/media.h"
#include "app/core/texts.h"
#include "camera/main_window_port.h"
#include "camera/sound.h"
#include "platform/audio/audio_output.h"
#include "tests/recording/camera_fixture.h"
#include "tests/support/recording_sink.h"

namespace wk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The tray colours asked of the main window.
class TrayRecorder : public MainWindowApi {
  public:
    // The widget getters return null, so code under test that asks for one must cope with that.
    QWidget* Window() override { return nullptr; }
    void LockMainButtons() override {}
    void UnlockMainButtons() override {}
    void ShowInfoPanel(const QString&, int) override {}
    void dxfColorButtonx1Click() override {}
    void dxfColorButtonx4Click() override {}
    void dxfColorButtonx9Click() override {}
    void dxfColorButtonx16Click() override {}
    void ClickLayoutButton(int) override {}
    QLabel* ImageInternet() override { return nullptr; }
    QLabel* dxfLabelInt2() override { return nullptr; }
    QLabel* dxfLabelDXPlay() override { return nullptr; }
    QTimer* TimerInternet() override { return nullptr; }
    // Keeps the states in the order they were asked for. The tests expect 2 on motion and 0 when
    // the picture is still again.
    void TrayIconState(int state) override { states.push_back(state); }
    void SetTrayIconEnabled(bool) override {}
    bool TrayIconEnabled() const override { return true; }
    std::vector<int> states;
};

// Adds a main window that notes tray states and an audio output that notes what it plays. Both are
// reached through globals, so they are installed before a test and withdrawn after it.
class MotionTest : public test::CameraFixture {
  protected:
    void SetUp() override {
        CameraFixture::SetUp();
        Form1 = &tray_;
        auto sink = std::make_unique<RecordingSink>();
        // The plain pointer is taken before the sink is moved into the output, which owns it from
        // then on. It is valid only as long as output_ lives.
        sink_ = sink.get();
        output_ = std::make_unique<AudioOutput>(std::move(sink));
        SetCurrentAudioOutput(output_.get());
        ClearAlarmSounds();
    }
    void TearDown() override {
        // The camera goes first, while the window and the audio output it may use still exist.
        cam_.reset();
        Form1 = nullptr;
        ClearAlarmSounds();
        SoundOK = false;
        // The global pointer is cleared before the output is destroyed, so it never points at a
        // dead object.
        SetCurrentAudioOutput(nullptr);
        output_.reset();
        CameraFixture::TearDown();
    }
    // The language is set before the folders are worked out, and the four folders are created
    // afterwards because their paths may have changed.
    void UseLanguage(int lang) {
        LangIndex = lang;
        SetProgramFolders(ExeDir);
        for (const auto* d : {&FilmsDir, &PicturesDir, &WwwDir, &WapDir})
            fs::create_directories(*d);
    }
    void LoadShippedSounds() {
        // Takes the last folder name of AudioDir and looks for the folder of that name under
        // resources, so the sounds follow whatever AudioDir is set to.
        const fs::path from =
            test::SourceDir() / "resources" / fs::path(AudioDir).parent_path().filename();
        fs::create_directories(AudioDir);
        for (const auto& e : fs::directory_iterator(from))
            fs::copy_file(e.path(), fs::path(AudioDir) / e.path().filename(),
                          fs::copy_options::overwrite_existing);
        // The loader returns 0 on success. Playing depends on SoundOK, which TearDown sets back to
        // false.
        SoundOK = LoadAlarmSoundsImpl() == 0;
        ASSERT_TRUE(SoundOK) << AlarmSoundsError();
    }
    // A camera whose detector sees a disc that moves in [moveFrom, moveTo) ms.
    TObrazKam& DetectingCamera(int index = 0) {
        width_ = 320;
        height_ = 240;
        // In this script the disc moves from 4000 ms up to 6000 ms. The tests count their feeding
        // times against these limits.
        script_ = *SyntheticScript::Parse("still 4s; move 2s; still 100s; overlay off");
        TObrazKam& cam = MakeCamera(index);
        cam.DREnabled = true;
        cam.DR->SetGlobalSensitivity(4);
        return cam;
    }

    TrayRecorder tray_;
    RecordingSink* sink_ = nullptr;
    std::unique_ptr<AudioOutput> output_;
};

TEST_F(MotionTest, TheDetectorSeesTheScriptedMotionAfterTheIgnoredRun) {
    TObrazKam& cam = DetectingCamera();
    // After the reset the first run is ignored, whatever it finds.
    Feed(cam, 200, {}, true);
    EXPECT_FALSE(cam.IgnoreNextMotion);
    EXPECT_TRUE(tray_.states.empty());
    EXPECT_EQ(cam.StatusText(2), "");
    // 200 + 3600 = 3800 ms have been fed, still inside the first 4 s of rest.
    Feed(cam, 3600, {}, true);
    EXPECT_FALSE(cam.Motion) << "still picture";
    EXPECT_EQ(cam.StatusText(2), "");
    Feed(cam, 1000, {}, true);  // 4.0 .. 4.8 s: moving
    EXPECT_TRUE(cam.Motion);
    EXPECT_EQ(cam.StatusText(2), "R");
    EXPECT_EQ(tray_.states.back(), 2);
    // 4800 + 2000 = 6800 ms, past the end of the movement at 6000 ms.
    Feed(cam, 2000, {}, true);  // still again
    EXPECT_FALSE(cam.Motion);
    EXPECT_EQ(cam.StatusText(2), "");
    EXPECT_EQ(tray_.states.back(), 0);

    // A reset while the disc moves: the next run changes nothing.
    cam.Motion = true;
    // Motion was set by hand just before, so that the reset has something to clear.
    cam.ResetRecording();
    EXPECT_FALSE(cam.Motion);
    // Frame 100 at 40 ms a frame is 4 s.
    frameNo_ = 100;  // 4 s into the script: moving
    const size_t before = tray_.states.size();
    // The disc is moving, yet this run is the ignored one: neither the flag nor the tray may
    // change.
    Feed(cam, 200, {}, true);
    EXPECT_FALSE(cam.Motion);
    EXPECT_EQ(tray_.states.size(), before);
    Feed(cam, 200, {}, true);
    EXPECT_TRUE(cam.Motion) << "the run after the ignored one counts";
}

TEST_F(MotionTest, DetectionSkipsATickWhileTheCopyIsBeingWritten) {
    TObrazKam& cam = DetectingCamera();
    // Feeds frames without running detection, so the detector has a copy waiting.
    Feed(cam, 400);
    cam.TimerDR->start(200);
    {
        // The timer handler is called on the thread holding the lock, so it must skip the tick
        // instead of waiting.
        std::lock_guard writing(cam.DRBitmap.Canvas);
        cam.TimerDRTimer();
    }
    EXPECT_TRUE(cam.IgnoreNextMotion) << "no run took place";
    EXPECT_FALSE(cam.InDetection.IsSet());
    EXPECT_TRUE(cam.TimerDR->isActive()) << "the timer runs on";
    cam.TimerDR->stop();
    // The canvas is free now, so the run takes place and uses up the ignore flag. The handler
    // starts the timer again only if it was running, and here it was not.
    cam.TimerDRTimer();
    EXPECT_FALSE(cam.IgnoreNextMotion);
    EXPECT_FALSE(cam.TimerDR->isActive()) << "a stopped timer stays stopped";
}

TEST_F(MotionTest, TheDetectorsCopyIsMadeShortlyBeforeItsRunAndEachCopyIsLookedAtOnce) {
    width_ = 320;
    height_ = 240;
    // The disc moves all the time, so that one frame differs from the next. With a still picture
    // an old copy would pass for the newest.
    script_ = *SyntheticScript::Parse("move 100s; overlay off");
    TObrazKam& cam = MakeCamera();
    cam.DREnabled = true;
    const auto copyIsNewest = [&] {
        std::lock_guard canvas(cam.DRBitmap.Canvas);
        const DibView copy = cam.DRBitmap.Bitmap.View(), last = frame_.View();
        // The sizes are compared first, so memcmp does not read past a smaller or empty copy.
        return copy.width == last.width && copy.height == last.height &&
               std::memcmp(copy.bits, last.bits, last.ImageSize()) == 0;
    };
    Feed(cam, 80);
    EXPECT_TRUE(copyIsNewest()) << "before the timer first starts every frame is copied";
    cam.TimerDR->setInterval(1000);
    cam.StartDetectionTimer();
    // 25 frames a second, the run due 1000 ms on: copies from one frame gap
    // and a sixteenth of the interval (102 ms) before it.
    struct Step {
        int ms;  // fed since the last step, a frame every 40 ms
        bool copied;
    };
    // Added up, the steps end at 40, 880, 920, 1000 and 1400 ms. Copying starts at 1000 - 102 =
    // 898 ms, so 880 is too early and 920 is in time. At 1400 ms the run is overdue, and frames
    // are still copied until it comes.
    for (const Step& s :
         {Step{40, false}, Step{840, false}, Step{40, true}, Step{80, true}, Step{400, true}}) {
        Feed(cam, s.ms);
        EXPECT_EQ(copyIsNewest(), s.copied) << "after " << s.ms << " ms more";
    }
    cam.TimerDRTimer();  // late, then started again: 1000 ms to the next
    EXPECT_TRUE(cam.TimerDR->isActive());
    EXPECT_FALSE(cam.IgnoreNextMotion);
    // The flag serves as a marker: a run that takes place clears it, so its staying set shows that
    // the copy already looked at was not used twice.
    cam.IgnoreNextMotion = true;
    cam.TimerDRTimer();
    EXPECT_TRUE(cam.IgnoreNextMotion) << "no new copy: the run was skipped";
    // Only 40 ms into the new interval of 1000 ms, far from the next run, so this frame is not
    // copied.
    Feed(cam, 40);
    EXPECT_FALSE(copyIsNewest()) << "the run restarted the count";
    cam.TimerDR->stop();
}

TEST_F(MotionTest, TheAlarmSoundPlaysAtMostOncePerTwoSeconds) {
    LoadShippedSounds();
    TObrazKam& cam = MakeCamera(3);
    cam.VoiceOn = true;
    // Otherwise the first motion would be the ignored one and play nothing.
    cam.IgnoreNextMotion = false;
    struct Run {
        int atMs;
        bool plays;
    };
    // The two seconds count from the last sound played, not from the last motion. At 2100 ms the
    // last motion is 1100 ms old but the last sound 2100 ms, so it plays; at 4000 ms that sound is
    // 1900 ms old, so it does not.
    const Run runs[] = {{0, true},    {200, false},  {1000, false},
                        {2100, true}, {4000, false}, {4200, true}};
    int last = 0;
    size_t streams = 0;
    for (const Run& r : runs) {
        SCOPED_TRACE(r.atMs);
        clock_.Advance(std::chrono::milliseconds(r.atMs - last));
        last = r.atMs;
        cam.DRMotion(cam.DR);
        // Sound is played in the background; the streams are counted only once the output has
        // finished.
        ASSERT_TRUE(output_->WaitIdle(10s));
        const auto played = sink_->Streams();
        EXPECT_EQ(played.size(), streams + (r.plays ? 1 : 0));
        streams = played.size();
    }
    // The beep goes through the same output.
    cam.VoiceOn = false;
    // The clock has not moved since the last voice alarm, so the beep is not held back by it.
    cam.BeepOn = true;
    cam.DRMotion(cam.DR);
    ASSERT_TRUE(output_->WaitIdle(10s));
    EXPECT_EQ(sink_->Streams().size(), streams + 1);
}

TEST_F(MotionTest, TheAlarmMailCarriesItsTextAndAPrivatePicture) {
    UseLanguage(1);
    TObrazKam& cam = MakeCamera(2);
    cam.CameraName = "Gate";
    cam.AlarmText = "check the yard";
    cam.EmailOn = true;
    cam.IgnoreNextMotion = false;
    width_ = 160;
    height_ = 120;
    cam.DREnabled = true;
    // The mail's picture comes from a frame already taken, so one is fed first, at the 160 x 120
    // expected below.
    Frame(cam);
    struct Case {
        const char* name;
        bool busy;
        int sendResult;
        bool sent;
        bool pictureKept;
    };
    for (const Case& c : {Case{"free channel", false, 0, true, true},
                          Case{"busy channel: nothing made", true, 0, false, false},
                          Case{"refused send: the picture goes", false, -1, true, false}}) {
        SCOPED_TRACE(c.name);
        test::FakeEmail& mail = Email(2);
        // The camera is kept for all cases, and so is its mail fake; what it noted before must be
        // cleared by hand.
        mail.sends.clear();
        mail.pictureExisted.clear();
        mail.busy = c.busy;
        mail.result = c.sendResult;
        const int checks = mail.checks;
        // With the folder gone, the alarm has to create it itself before it can save a picture.
        fs::remove_all(ExeDir + "/Alarm");
        clock_.Advance(1s);
        cam.DRMotion(cam.DR);
        EXPECT_EQ(mail.checks, checks + 1) << "the time-out check runs first";
        ASSERT_EQ(mail.sends.size(), c.sent ? 1u : 0u);
        if (!c.sent) {
            // A busy channel may leave the folder out or leave it empty; what counts is that no
            // picture was made.
            EXPECT_TRUE(!fs::exists(ExeDir + "/Alarm") || fs::is_empty(ExeDir + "/Alarm"));
            continue;
        }
        EXPECT_EQ(mail.sends[0].first,
                  NowText() + "   Motion detected - camera 3 (Gate) check the yard");
        const std::string picture = mail.sends[0].second;
        EXPECT_EQ(picture,
                  MakeMediaFileName(2, ExeDir + "/Alarm/", "Gate", "_m.jpg", clock_.Now()));
        EXPECT_EQ(picture.find(WwwDir), std::string::npos) << "not in the published folder";
        // The picture must be there when the send starts. After a refused send it is deleted, so
        // the next check looks at the disk again.
        EXPECT_TRUE(mail.pictureExisted[0]);
        EXPECT_EQ(fs::exists(picture), c.pictureKept);
        if (c.pictureKept && test::HaveProgram("djpeg")) {
            EXPECT_EQ(test::PictureSize("djpeg", picture), "160 120");
        }
    }
    EXPECT_TRUE(fs::is_empty(WwwDir));
}

TEST_F(MotionTest, TheAlarmSmsTextFollowsItsType) {
    struct Case {
        const char* name;
        int lang, index, type, gateway;
        bool busy;
        std::string text;  // "" no SMS; "@" stands for the date and time
    };
    // Type 2 carries just the fixed text and the camera number, while types 0 and 1 add the time,
    // camera name and alarm text. Gateway 0 is a real one; -1 means none. Camera numbers are the
    // index plus one.
    const Case cases[] = {
        {"WAP push, Polish, camera 1", 0, 0, 2, 0, false, "DodadOdizar-kamera1"},
        {"plain SMS, English, camera 3", 1, 2, 0, 3, false, "@_MotionDetected-camera3(Gate)yard"},
        {"flash SMS, Norwegian", 2, 0, 1, 6, false, "@_DetektertBevegelse-kamera1(Gate)yard"},
        {"no gateway", 0, 0, 0, -1, false, ""},
        {"busy channel", 0, 0, 0, 1, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseLanguage(c.lang);
        TObrazKam& cam = MakeCamera(c.index);
        cam.CameraName = "Gate";
        cam.AlarmText = "yard";
        cam.SmsOn = true;
        cam.SmsType = c.type;
        cam.SmsGateway = c.gateway;
        cam.IgnoreNextMotion = false;
        Sms(c.index).busy = c.busy;
        cam.DRMotion(cam.DR);
        const auto& sent = Sms(c.index).sends;
        // The time-out check runs even when nothing can be sent.
        EXPECT_EQ(Sms(c.index).checks, 1);
        if (c.text.empty()) {
            EXPECT_TRUE(sent.empty());
        } else {
            std::string want = c.text;
            // The time is filled in after the alarm, which works because the clock has not moved
            // in between.
            if (want[0] == '@') want = NowText() + want.substr(1);
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0], want);
        }
        cam_.reset();
    }
}

TEST_F(MotionTest, AnIgnoredRunChangesNothing) {
    TObrazKam& cam = MakeCamera();
    cam.BeepOn = cam.EmailOn = cam.SmsOn = true;
    // Set once for both calls below, so neither callback may clear it. That is left to the timer
    // handler.
    cam.IgnoreNextMotion = true;
    cam.SetStatusText(2, "R");
    cam.Motion = true;
    // Would normally clear the flag and the status text, which is why both were set beforehand.
    cam.DRNotMotion(cam.DR);
    EXPECT_TRUE(cam.Motion);
    EXPECT_EQ(cam.StatusText(2), "R");
    cam.Motion = false;
    // Would normally raise the motion flag and start the beep, mail and SMS switched on above.
    cam.DRMotion(cam.DR);
    EXPECT_FALSE(cam.Motion);
    EXPECT_TRUE(tray_.states.empty());
    EXPECT_TRUE(Email().sends.empty());
    EXPECT_TRUE(Sms().sends.empty());
    EXPECT_TRUE(sink_->Streams().empty());
}

}  // namespace
}  // namespace wk
