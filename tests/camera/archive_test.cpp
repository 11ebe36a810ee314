// Playback of a recorded clip in a camera panel: the live camera stops, the
// clip is loaded stopped, and the playback commands drive it.
#include <gtest/gtest.h>

#include <QAction>
#include <QImage>

#include "app/core/globals.h"
#include "app/core/texts.h"
#include "camera/archive_player.h"
#include "camera/obraz_kam.h"
#include "camera/obrazy_kam.h"
#include "platform/capture/video_window.h"
#include "tests/camera/camera_fixture.h"

namespace wk::test {
namespace {

// Each test starts with camera 0 live at 320 x 240 and a two-second 160 x 120 clip in the films
// folder. Because the sizes differ, the source width of the video window tells which of the two is
// on show.
class ArchiveTest : public CameraFixture {
  protected:
    void SetUp() override {
        CameraFixture::SetUp();
        // Skipping leaves SetUp here and the test body does not run, so k_ stays null; TearDown
        // still runs and undoes what the base SetUp has set.
        if (!HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
        clip_ = FilmsDir + "clip.avi";
        int rc = 1;
        RunCommand(
            "ffmpeg -loglevel error -y -f lavfi -i testsrc=size=160x120:rate=25 -t 2 -c:v "
            "msmpeg4v3 "
            "-vtag MP43 '" +
                clip_ + "'",
            &rc);
        ASSERT_EQ(rc, 0);
        CameraSetting s;
        s.format = SyntheticFormat(320, 240);
        Configure(0, s);
        Show(1);
        k_ = ObrazyKam->Camera(0);
        ASSERT_TRUE(k_->Running);
        // chosen_ is read when the chooser is called, so a test sets it before PopUpClick(1);
        // cleared, it plays a dialog that was cancelled.
        SetArchiveFileChooser([this](const std::string& folder, const std::string& filter) {
            folders_.push_back(folder + "|" + filter);
            return chosen_;
        });
    }
    // Gives 0 without a player, so a RunUntil condition can poll it at any time.
    uint64_t Shown() { return k_->Archive ? k_->Archive->FramesShown() : 0; }

    std::string clip_, chosen_;
    std::vector<std::string> folders_;
    TObrazKam* k_ = nullptr;
};

TEST_F(ArchiveTest, ClipReplacesTheLiveCameraAndPlaysOnCommand) {
    chosen_ = clip_;
    k_->PopUpClick(1);
    ASSERT_EQ(folders_.size(), 1u);
    EXPECT_EQ(folders_[0], FilmsDir + "|Filmy kamer (*.avi)");
    EXPECT_FALSE(k_->Running);
    EXPECT_EQ(k_->FilterGraph->State(), GraphState::Empty);
    ASSERT_TRUE(k_->ArchiveShown());
    EXPECT_TRUE(k_->PopupItems[1]->isChecked());
    EXPECT_TRUE(k_->PopupItems[5]->isChecked());
    EXPECT_EQ(k_->Archive->State(), GraphState::Stopped);
    // Loaded and stopped: its first picture, nothing more.
    EXPECT_EQ(Shown(), 1u);
    ASSERT_TRUE(RunUntil([&] { return k_->VideoWindow_->SourceSize().width() == 160; }));
    // At 25 frames a second a playing clip would show two more pictures in this time.
    RunFor(std::chrono::milliseconds(100));
    EXPECT_EQ(Shown(), 1u);

    k_->PopUpClick(3);
    EXPECT_TRUE(k_->PopupItems[3]->isChecked());
    ASSERT_TRUE(RunUntil([&] { return Shown() > 5; }));
    k_->PopUpClick(4);
    EXPECT_EQ(k_->Archive->State(), GraphState::Paused);
    // Lets a picture already under way arrive before the count is taken; the 150 ms after it would
    // hold three frames of 40 ms if the clip still played.
    RunFor(std::chrono::milliseconds(60));
    const uint64_t paused = Shown();
    RunFor(std::chrono::milliseconds(150));
    EXPECT_EQ(Shown(), paused);
    // To the end: 50 frames at the clip's own pace, the last one stays.
    k_->PopUpClick(3);
    ASSERT_TRUE(RunUntil([&] { return k_->Archive->AtEnd(); }, std::chrono::seconds(6)));
    // The 50 played frames (2 s at 25) come on top of the one shown on loading; the pause in
    // between adds none.
    EXPECT_EQ(Shown(), 51u);
    EXPECT_EQ(k_->Archive->FrameRate(), 25.0);
    // Stop, then Start plays it again from the beginning.
    k_->PopUpClick(5);
    k_->PopUpClick(3);
    // The count goes on from 51 across the stop, so passing 55 needs fresh frames from a second
    // run.
    ASSERT_TRUE(RunUntil([&] { return Shown() > 55; }));

    // Live again through the whole apply.
    k_->PopUpClick(0);
    EXPECT_FALSE(k_->ArchiveShown());
    EXPECT_TRUE(k_->Running);
    EXPECT_EQ(k_->FilterGraph->State(), GraphState::Running);
    EXPECT_TRUE(k_->PopupItems[0]->isChecked());
    EXPECT_TRUE(RunUntil([&] { return k_->VideoWindow_->SourceSize().width() == 320; }));
}

TEST_F(ArchiveTest, ClipBeingRecordedIsRefusedAndCancelChangesNothing) {
    k_->SetClipName(clip_);
    chosen_ = clip_;
    k_->PopUpClick(1);
    EXPECT_EQ(Messages(), (std::vector<std::string>{Txt(129)}));
    chosen_.clear();
    k_->PopUpClick(1);
    // Must hold after both attempts, the refused clip and the cancelled choice.
    for (TObrazKam* k : {k_}) {
        EXPECT_TRUE(k->Running);
        EXPECT_EQ(k->FilterGraph->State(), GraphState::Running);
        EXPECT_FALSE(k->ArchiveShown());
        EXPECT_TRUE(k->PopupItems[0]->isChecked());
    }
    k_->AviFileName.clear();
}

TEST_F(ArchiveTest, FileThatIsNoClipIsLoggedAndShowsNone) {
    chosen_ = FilmsDir + "broken.avi";
    // The file exists, so the failure comes from its content and not from a missing path.
    WriteFileBytes(chosen_, "RIFF....AVI LIST garbage");
    k_->PopUpClick(1);
    EXPECT_FALSE(k_->ArchiveShown());
    EXPECT_EQ(k_->StatusText(1), Txt(37));
    EXPECT_EQ(CountInLog(" Kam1 Blad odtwarzania filmu "), 1);
    // The playback commands on nothing do nothing.
    k_->PopUpClick(3);
    k_->PopUpClick(4);
    EXPECT_FALSE(k_->ArchiveShown());
}

}  // namespace
}  // namespace wk::test
