// The peer viewer against a live panel set: a synthetic camera that moves,
// its compressed frames fetched over the real session on loopback, then
// read back with ffprobe and ffmpeg.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>

#include "app/core/globals.h"
#include "camera/obraz_kam.h"
#include "camera/obrazy_kam.h"
#include "notify/internet.h"
#include "platform/capture/device_enumerator.h"
#include "platform/capture/synthetic_camera.h"
#include "remote/peer_link_api.h"
#include "tests/camera/camera_fixture.h"
#include "tests/peer/child_process.h"
#include "tests/peer/peer_test_util.h"

namespace wk::test {
namespace {

using namespace std::chrono_literals;

// The viewer as a child process: the password on its standard input.
class Viewer : public ChildProcess {
  public:
    // The program path goes in front of args as the first element, so callers pass options alone.
    // The password reaches the child through the input text, with a newline to end it, and so
    // stays out of the argument list.
    bool Start(const std::vector<std::string>& args, const std::string& password,
               const std::filesystem::path& output) {
        std::vector<std::string> all{(BinaryDir() / "tools/peer-viewer/peer-viewer").string()};
        all.insert(all.end(), args.begin(), args.end());
        return ChildProcess::Start(all, password + "\n", output);
    }
};

// SetUp prepares two synthetic devices and the environment, but shows nothing yet. A test calls
// StartSet to configure and show the cameras, then connects to the port it returns.
class PeerLiveCameraTest : public CameraFixture {
  protected:
    void SetUp() override {
        CameraFixture::SetUp();
        // The skip returns from SetUp at once, yet gtest still runs TearDown, where unsetting a
        // variable that was not set does no harm.
        if (!HaveProgram("ffprobe") || !HaveProgram("ffmpeg")) GTEST_SKIP() << "needs ffmpeg";
        ::setenv("WK_PEER_PORT", "0", 1);
        peers_.reset();  // the real session
        net_->Set(true, "127.0.0.1");
        // The movement lasts far longer than the longest wait below (60 s), so the picture still
        // changes when the last frame is fetched.
        auto script = SyntheticScript::Parse("move 1000s; overlay off");
        ASSERT_TRUE(script);
        // One script per device: StartSet gives the second camera device 1, which needs the second
        // entry.
        SetDefaultDeviceBackends(
            {std::make_shared<SyntheticBackend>(std::vector<SyntheticScript>{*script, *script})});
        CfgModeComm = 0;
        CfgConnectMode = 1;
    }
    void TearDown() override {
        CameraFixture::TearDown();
        ::unsetenv("WK_PEER_PORT");
    }
    // Returns the port to connect to. The checks inside are EXPECT because gtest's ASSERT needs a
    // function returning void; callers therefore assert on the port themselves.
    int StartSet() {
        CameraSetting s;
        s.format = SyntheticFormat(160, 120);
        s.compression = 1;
        s.www = true;
        Configure(0, s);
        // The second camera reuses every setting of the first except the device. Indexes here
        // start at 0, while the viewer's --camera option starts at 1.
        s.device = 1;
        Configure(1, s);
        Show(4);
        TInternet* net = ObrazyKam->Internet;
        // These handlers supply the login that the viewers must match, and "jan" is also the name
        // seen in the session name WK_jan.
        net->PeerReadUser = [](std::string& u) {
            u = "jan";
            return 0;
        };
        net->PeerReadPassword = [](std::string& p) {
            p = "Secret12";
            return 0;
        };
        EXPECT_TRUE(RunUntil([] { return Cam(0) && Cam(0)->Running && Cam(1)->Running; }, 10s));
        EXPECT_TRUE(ObrazyKam->DXPlay()->IsOpen());
        // SetUp asked for port 0, which leaves the choice to the system, so the real number has to
        // be read back from the open session.
        return ObrazyKam->DXPlay()->ListenPort();
    }
    // Yields null while there is no main object, so it can be polled from the start.
    static TObrazKam* Cam(int i) { return ObrazyKam ? ObrazyKam->Camera(i) : nullptr; }
    std::filesystem::path File(const char* name) const { return dir_.path() / name; }
};

TEST_F(PeerLiveCameraTest, FetchedFramesDecodeAtTheAdvertisedSizeAndMove) {
    const int port = StartSet();
    ASSERT_GT(port, 0);
    const std::string p = std::to_string(port);
    // Two viewers at once, on two cameras: each gets what it asked for.
    Viewer one, two;
    ASSERT_TRUE(one.Start({"--host", "127.0.0.1", "--port", p, "--user", "jan", "--camera", "1",
                           "--frames", "30", "--avi", File("one.avi").string()},
                          "Secret12", File("one.txt")));
    ASSERT_TRUE(two.Start({"--host", "127.0.0.1", "--port", p, "--user", "jan", "--camera", "2",
                           "--frames", "10", "--avi", File("two.avi").string()},
                          "Secret12", File("two.txt")));
    // Poll gives an optional that is filled once the child has exited, so this waits for both to
    // end, whatever their status. The status itself is checked next.
    ASSERT_TRUE(RunUntil([&] { return one.Poll() && two.Poll(); }, 60s));
    EXPECT_EQ(one.Poll(), std::optional<int>(0)) << ReadFileBytes(File("one.txt"));
    EXPECT_EQ(two.Poll(), std::optional<int>(0)) << ReadFileBytes(File("two.txt"));
    const std::string out = ReadFileBytes(File("one.txt"));
    EXPECT_NE(out.find("session WK_jan\n"), std::string::npos) << out;
    EXPECT_NE(out.find("format 160x120 "), std::string::npos) << out;

    const struct {
        const char* file;
        const char* frames;
    } clips[] = {{"one.avi", "30"}, {"two.avi", "10"}};
    for (const auto& c : clips) {
        SCOPED_TRACE(c.file);
        int rc = 0;
        // With -count_frames ffprobe reads the stream and counts what it decodes instead of
        // relying on the header. The csv form without section names makes the line "160,120,30"
        // for the first clip.
        const std::string probe = RunCommand(
            "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
            "stream=width,height,nb_read_frames -of csv=p=0 '" +
                File(c.file).string() + "'",
            &rc);
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(probe, std::string("160,120,") + c.frames + "\n");
    }
    // The picture moves: the decoded frames are not all alike.
    int rc = 0;
    // framemd5 prints one line per decoded frame with the hash after the last comma, and header
    // lines starting with '#', which the loop passes over.
    const std::string md5 =
        RunCommand("ffmpeg -v error -i '" + File("one.avi").string() + "' -f framemd5 -", &rc);
    EXPECT_EQ(rc, 0);
    std::set<std::string> distinct;
    std::istringstream lines(md5);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] != '#') distinct.insert(line.substr(line.rfind(',') + 1));
    // Some of the 30 frames may repeat, so the test asks for more than 10 different hashes, not
    // 30.
    EXPECT_GT(distinct.size(), 10u);
}

TEST_F(PeerLiveCameraTest, AWrongPasswordIsRejectedAndTheViewerSaysSo) {
    const int port = StartSet();
    ASSERT_GT(port, 0);
    Viewer v;
    ASSERT_TRUE(v.Start({"--host", "127.0.0.1", "--port", std::to_string(port), "--user", "jan",
                         "--camera", "1", "--frames", "1", "--raw", File("x.raw").string()},
                        "secret12", File("v.txt")));
    ASSERT_TRUE(RunUntil([&] { return v.Poll().has_value(); }, 30s));
    EXPECT_EQ(v.Poll(), std::optional<int>(4)) << ReadFileBytes(File("v.txt"));
}

TEST_F(PeerLiveCameraTest, TheMainWindowCountsThePeersInTheSession) {
    const int port = StartSet();
    ASSERT_GT(port, 0);
    QLabel* label = main_->dxfLabelDXPlay();
    // With the session open and nobody joined the label reads 0, so the host is not counted,
    // although the session's own player list does include it.
    EXPECT_TRUE(RunUntil([&] { return label->text() == "0"; }));
    EXPECT_TRUE(label->isVisibleTo(main_->Window()));
    {
        // The inner block ends both peers: their destructors run at its closing brace, and the
        // label must then fall from 2 back to 0.
        TestPeer a, b;
        ASSERT_EQ(a.Join(port), 0);
        ASSERT_EQ(b.Join(port), 0);
        EXPECT_TRUE(RunUntil([&] { return label->text() == "2"; }));
    }
    EXPECT_TRUE(RunUntil([&] { return label->text() == "0"; }));
    ObrazyKam->DXPlay()->Close();
    // Checked without waiting, so closing the session has to hide the label before Close returns.
    EXPECT_FALSE(label->isVisibleTo(main_->Window()));
}

}  // namespace
}  // namespace wk::test
