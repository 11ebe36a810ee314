// A live synthetic camera in WWW-server mode publishing to a real FTP server
// on 127.0.0.1: the camera apply publishes its pages, the frame handler
// keeps its pictures coming, a stop ends them.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "app/core/globals.h"
#include "app/core/texts.h"
#include "camera/obraz_kam.h"
#include "camera/obrazy_kam.h"
#include "camera/publishing.h"
#include "platform/capture/device_enumerator.h"
#include "platform/capture/synthetic_camera.h"
#include "platform/capture/synthetic_script.h"
#include "platform/settings/registry.h"
#include "settings/camera_store_util.h"
#include "settings/settings_store.h"
#include "settings/store.h"
#include "tests/camera/camera_fixture.h"
#include "tests/ftp/ftp_server.h"

namespace wk::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Fixture with a synthetic camera and a real FTP server. SetUp puts the static pages in place and
// starts the server; a test then writes the FTP settings and shows the camera, in that order,
// since the settings need the server's port.
class LivePublish : public CameraFixture {
  protected:
    void SetUp() override {
        CameraFixture::SetUp();
        std::string why;
        // A skip here leaves SetUp but TearDown still runs; Stop then finds no child and returns.
        if (!HaveFtpServer(false, &why)) GTEST_SKIP() << why;
        // Publishing uploads from WwwDir and WapDir, so the static files must be there before a
        // camera is shown.
        for (const char* d : {"WWW", "WAP"})
            for (const auto& e : fs::directory_iterator(SourceDir() / "resources" / d))
                fs::copy_file(e.path(), fs::path(d == std::string("WWW") ? WwwDir : WapDir) /
                                            e.path().filename());
        ASSERT_TRUE(server_.Start(dir_.path() / "ftproot", {}, &why)) << why;
        CfgModeComm = 1;
        CfgConnectMode = 1;
    }
    void TearDown() override {
        FreeCameras();  // every channel stopped before the server goes
        server_.Stop();
        CameraFixture::TearDown();
    }
    // Camera 1 shares WWW and WAP (gif) pictures through the test server.
    void ConfigurePublishing(bool wap) {
        ConfigureEach(1, 320, 240, [](int, CameraSetting& s) { s.www = true; });
        Registry reg;
        // Cameras are indexed from 0 here, so key 0 belongs to the camera whose picture is obraz1.
        ASSERT_TRUE(reg.OpenKey(CameraKeyPath(0), true));
        reg.WriteString("FTP host", "127.0.0.1");
        // User and password must match what FtpServerProcess::Account returns. The password goes
        // into the settings through Scrambled, not as plain text.
        reg.WriteString("FTP user", "kamera");
        reg.WriteString("FTP password", Scrambled("haslo"));
        reg.WriteInteger("FTP port", server_.Port());
        reg.WriteString("FTP kat", "strona");
        reg.WriteBool("WAP-zezw", wap);
        reg.WriteBool("WAP 1.0", false);
        reg.WriteBool("WAP 1.2.1", true);
        reg.WriteInteger("WAP 1.2.1-obraz", 1);
        reg.CloseKey();
    }
    // "strona" is the folder stored under "FTP kat" in ConfigurePublishing, so the two must change
    // together. The WAP pictures are reached from here through parent_path() and "wap/jan".
    fs::path Pictures() const { return server_.Root() / "strona/dodadodizar_users/jan"; }
    // The one-camera layout, its camera once it runs (a fatal failure otherwise).
    TObrazKam* ShowRunningCamera() {
        Show(1);
        TObrazKam* k = ObrazyKam ? ObrazyKam->Camera(0) : nullptr;
        // ASSERT macros return without a value, so they cannot stand directly in a function that
        // returns a pointer. The lambda takes that return; ShowRunningCamera then still returns k,
        // and callers must wrap it in ASSERT_NO_FATAL_FAILURE to stop on a failure.
        [&] {
            ASSERT_TRUE(k);
            ASSERT_TRUE(RunUntil([&] { return k->Running.load(); }, 10s))
                << k->StatusText(1) << "\n"
                << Log() << (Messages().empty() ? "" : Messages()[0]);
        }();
        return k;
    }

    FtpServerProcess server_;
};

TEST_F(LivePublish, ACameraPublishesItsPagesAndKeepsItsPicturesComing) {
    ConfigurePublishing(true);
    TObrazKam* k = nullptr;
    ASSERT_NO_FATAL_FAILURE(k = ShowRunningCamera());
    // Publishing runs beside the running camera; its outcome comes after.
    ASSERT_TRUE(RunUntil([&] { return k->WWWPublic && k->WAPPublic; }, 20s)) << Log();
    EXPECT_EQ(k->StatusText(3), Txt(44));
    EXPECT_EQ(k->StatusText(4), Txt(44));

    // The pictures the pages show arrive beside them.
    ASSERT_TRUE(RunUntil(
        [&] {
            return fs::exists(Pictures() / "obraz1.jpg") &&
                   fs::exists(Pictures().parent_path() / "wap/jan/obraz1.gif");
        },
        20s))
        << Log();
    StopCameraWWW(0);
    StopCameraWAP(0);
    EXPECT_FALSE(k->WWWOn);
    EXPECT_TRUE(k->WWWPublic);  // a stop keeps the published flag
    ASSERT_TRUE(RunUntil([&] { return !k->FtpSenders[1]->Busy() && !k->FtpSenders[2]->Busy(); }));

    const std::set<std::string> expected = {
        "strona/dodadodizar_users/php_ver.php",
        "strona/dodadodizar_users/index.html",
        "strona/dodadodizar_users/jan/dvr_mini.html",
        "strona/dodadodizar_users/jan/tlo_dvr_mini.jpg",
        "strona/dodadodizar_users/jan/obraz_x4.html",
        "strona/dodadodizar_users/jan/obraz1.html",
        "strona/dodadodizar_users/jan/obraz2.html",
        "strona/dodadodizar_users/jan/obraz3.html",
        "strona/dodadodizar_users/jan/obraz4.html",
        "strona/dodadodizar_users/jan/obraz1.jpg",
        "strona/dodadodizar_users/wap/index.wml",
        "strona/dodadodizar_users/wap/index_bw.wml",
        "strona/dodadodizar_users/wap/jan/menu.wml",
        "strona/dodadodizar_users/wap/jan/obraz1.wml",
        "strona/dodadodizar_users/wap/jan/obraz2.wml",
        "strona/dodadodizar_users/wap/jan/obraz3.wml",
        "strona/dodadodizar_users/wap/jan/obraz4.wml",
        "strona/dodadodizar_users/wap/jan/obraz1.gif",
    };
    EXPECT_EQ(Tree(server_.Root()), expected);
    // The last picture sent is the copy the channel uploaded, byte for byte.
    EXPECT_TRUE(ReadFileBytes(Pictures() / "obraz1.jpg") ==
                ReadFileBytes(fs::path(WwwDir) / "obraz1.jpg_"));
    EXPECT_TRUE(ReadFileBytes(Pictures().parent_path() / "wap/jan/obraz1.gif") ==
                ReadFileBytes(fs::path(WapDir) / "obraz1.gif_"));
    if (HaveProgram("djpeg")) {
        int rc = 0;
        RunCommand("djpeg '" + (Pictures() / "obraz1.jpg").string() + "' > /dev/null", &rc);
        EXPECT_EQ(rc, 0) << "the uploaded picture does not decode";
    }
}

// Four cameras started together, camera 1 publishing: each page and card
// shows the stored values of the camera it names, also of the cameras that
// start after camera 1; a camera that makes no phone pictures gets no card
// and no link in the menu.
TEST_F(LivePublish, FourCamerasPublishEveryCamerasStoredValues) {
    const double www[4] = {2, 4, 5, 10};  // pictures a second
    const double wap[4] = {0.5, 1, 2, 4};
    const char* refresh[4] = {"0.5", "0.25", "0.2", "0.1"};
    const char* timer[4] = {"20", "10", "5", "2"};  // tenths of a second
    ConfigureEach(4, 160, 120, [](int cam, CameraSetting& s) { s.www = cam == 0; });
    for (int cam = 0; cam < 4; ++cam) {
        Registry reg;
        ASSERT_TRUE(reg.OpenKey(CameraKeyPath(cam), true));
        reg.WriteString("FTP host", "127.0.0.1");
        reg.WriteString("FTP user", "kamera");
        reg.WriteString("FTP password", Scrambled("haslo"));
        reg.WriteInteger("FTP port", server_.Port());
        reg.WriteString("FTP kat", "strona");
        reg.WriteFloat("Fps-WWW", www[cam]);
        reg.WriteFloat("Fps-WAP", wap[cam]);
        reg.WriteBool("WAP-zezw", cam == 0);
        reg.WriteBool("WAP 1.0", false);
        reg.WriteBool("WAP 1.2.1", cam != 2);
        reg.WriteInteger("WAP 1.2.1-obraz", 2);
        reg.CloseKey();
    }
    Show(4);
    ASSERT_TRUE(ObrazyKam && ObrazyKam->Camera(3));
    const auto published = [&] {
        const TObrazKam* k = ObrazyKam->Camera(0);
        return k->WWWPublic && k->WAPPublic && PublishingIdle();
    };
    ASSERT_TRUE(RunUntil(published, 60s)) << Log();
    const fs::path cards = Pictures().parent_path() / "wap/jan";
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE("camera " + std::to_string(n));
        const std::string page =
            ReadFileBytes(Pictures() / ("obraz" + std::to_string(n) + ".html"));
        EXPECT_NE(page.find(std::string("content=\"") + refresh[n - 1] + "\""), std::string::npos)
            << page;
        const fs::path card = cards / ("obraz" + std::to_string(n) + ".wml");
        if (n == 3) {
            EXPECT_FALSE(fs::exists(card));
            continue;
        }
        const std::string text = ReadFileBytes(card);
        EXPECT_NE(text.find(std::string("<timer value=\"") + timer[n - 1] + "\"/>"),
                  std::string::npos)
            << text;
    }
    const std::string menu = ReadFileBytes(cards / "menu.wml");
    EXPECT_NE(menu.find("obraz4.wml"), std::string::npos) << menu;
    EXPECT_EQ(menu.find("obraz3"), std::string::npos) << menu;
}

TEST_F(LivePublish, AnUnreachableServerLeavesTheCameraUnpublished) {
    ConfigurePublishing(false);
    server_.Stop();
    TObrazKam* k = nullptr;
    ASSERT_NO_FATAL_FAILURE(k = ShowRunningCamera());
    ASSERT_TRUE(RunUntil([] { return PublishingIdle(); }, 20s));
    EXPECT_NE(Log().find(" FTP Test ("), std::string::npos) << Log();
    EXPECT_FALSE(k->WWWPublic);
    EXPECT_FALSE(k->WWWOn);
    EXPECT_NE(k->StatusText(3), Txt(44));
    Registry reg;
    ASSERT_TRUE(reg.OpenKey(CameraKeyPath(0), false));
    EXPECT_FALSE(RegReadBoolDef(reg, "WWW-public", true));
}

// A stored user name with a line break: the camera's publication sends
// nothing at all, and the log says which value stopped it.
TEST_F(LivePublish, AStoredUserWithALineBreakSendsNothing) {
    ConfigurePublishing(true);
    {
        Registry reg;
        ASSERT_TRUE(reg.OpenKey(CameraKeyPath(0), true));
        reg.WriteString("FTP user", "anonymous\r\nDELE victim");
        reg.CloseKey();
    }
    WriteFileBytes(server_.Root() / "victim", "keep me");
    TObrazKam* k = nullptr;
    ASSERT_NO_FATAL_FAILURE(k = ShowRunningCamera());
    ASSERT_TRUE(RunUntil([] { return PublishingIdle(); }, 20s));
    EXPECT_FALSE(k->WWWOn);
    EXPECT_FALSE(k->WAPOn);
    EXPECT_TRUE(server_.Commands().empty()) << ::testing::PrintToString(server_.Commands());
    EXPECT_EQ(ReadFileBytes(server_.Root() / "victim"), "keep me");
    EXPECT_NE(Log().find(" Kam1 FTP 1: niedozwolona wartosc \"FTP user\""), std::string::npos)
        << Log();
}

// The same over explicit TLS, with the test's certificate trusted.
TEST_F(LivePublish, PublishingGoesOverTlsWhenTheServerOffersIt) {
    const std::string crt = MakeTestCertificate(dir_.path(), "server");
    if (crt.empty()) GTEST_SKIP() << "openssl is not installed";
    VsftpdProcess tls;
    std::string why;
    if (!tls.Start(dir_.path() / "vsftpd", (dir_.path() / "server.pem").string(), true, &why))
        GTEST_SKIP() << why;
    setenv("SSL_CERT_FILE", crt.c_str(), 1);
    ConfigurePublishing(false);
    {
        Registry reg;
        ASSERT_TRUE(reg.OpenKey(CameraKeyPath(0), true));
        reg.WriteString("FTP user", tls.Account().user);
        reg.WriteString("FTP password", Scrambled(tls.Account().password));
        reg.WriteInteger("FTP port", tls.Account().port);
        reg.WriteString("FTP kat", "up/strona");
        reg.CloseKey();
    }
    Show(1);
    TObrazKam* k = ObrazyKam ? ObrazyKam->Camera(0) : nullptr;
    ASSERT_TRUE(k);
    EXPECT_TRUE(RunUntil([&] { return k->WWWPublic; }, 20s)) << Log();
    const fs::path pictures = tls.Root() / "up/strona/dodadodizar_users/jan";
    EXPECT_TRUE(RunUntil([&] { return fs::exists(pictures / "obraz1.jpg"); }, 20s)) << Log();
    FreeCameras();
    unsetenv("SSL_CERT_FILE");
    for (const char* f : {"obraz_x4.html", "obraz1.html", "tlo_dvr_mini.jpg", "dvr_mini.html"})
        EXPECT_TRUE(fs::exists(pictures / f)) << f;
    const auto c = tls.Commands();
    EXPECT_NE(std::find(c.begin(), c.end(), "PROT P"), c.end());
}

// A motion recording: the motion clip and its pre-alarm clip go to the
// clip folder of the clip server and decode there.
TEST_F(LivePublish, BothClipsOfAMotionRecordingArriveAndDecode) {
    // The scene stands still for 3 seconds before it moves, so there is footage from before the
    // motion for the pre-alarm clip.
    auto script = SyntheticScript::Parse("still 3s; move 3s; overlay off");
    ASSERT_TRUE(script);
    // The backend has to be in place before Show opens the camera.
    SetDefaultDeviceBackends(
        {std::make_shared<SyntheticBackend>(std::vector<SyntheticScript>{*script})});
    PreAlarmTime = 1500;
    PostAlarmTime = 1500;
    // Overrides the mode set in SetUp. ConfigurePublishing is not called either; the clips have
    // server settings of their own, under the keys ending in "AVI".
    CfgModeComm = 0;
    ConfigureEach(1, 160, 120, [](int, CameraSetting& s) {
        s.compression = 1;
        s.recordMode = 2;
        s.sensitivity = 4;
        s.fps = 10;
    });
    {
        Registry reg;
        ASSERT_TRUE(reg.OpenKey(CameraKeyPath(0), true));
        reg.WriteBool("Zezw FTP", true);
        reg.WriteString("FTP host - AVI", "127.0.0.1");
        reg.WriteString("FTP user - AVI", "kamera");
        reg.WriteString("FTP password - AVI", Scrambled("haslo"));
        reg.WriteInteger("FTP port - AVI", server_.Port());
        reg.WriteString("FTP kat - AVI", "klipy");
        reg.CloseKey();
    }
    // The folder must exist before the first upload, because the directory_iterator in clips
    // throws on a missing one.
    fs::create_directories(server_.Root() / "klipy");
    Show(1);
    TObrazKam* k = ObrazyKam ? ObrazyKam->Camera(0) : nullptr;
    ASSERT_TRUE(k);
    ASSERT_TRUE(RunUntil([&] { return k->Running.load(); }, 10s)) << Log();
    const auto clips = [&] {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(server_.Root() / "klipy"))
            if (e.path().extension() == ".avi") names.insert(e.path().filename().string());
        return names;
    };
    ASSERT_TRUE(RunUntil(
        [&] {
            // A clip is visible on the server while it is still being written, so two names are
            // not enough. Senders 3 and 4 must be idle too before the contents are compared.
            return clips().size() >= 2 && !k->FtpSenders[3]->Busy() && !k->FtpSenders[4]->Busy();
        },
        40s))
        << Log();
    for (const std::string& name : clips()) {
        SCOPED_TRACE(name);
        const fs::path up = server_.Root() / "klipy" / name;
        // A clip keeps its local name on the server, so the same name finds the original in
        // FilmsDir.
        EXPECT_TRUE(ReadFileBytes(up) == ReadFileBytes(fs::path(FilmsDir) / name));
        if (!HaveProgram("ffprobe")) continue;
        int rc = 0;
        // -count_frames makes ffprobe decode the whole stream, and the csv format prints the bare
        // count. Empty or non-numeric output becomes 0 in atoi and fails the check below.
        const std::string frames = RunCommand(
            "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
            "stream=nb_read_frames -of csv=p=0 '" +
                up.string() + "'",
            &rc);
        EXPECT_EQ(rc, 0);
        EXPECT_GT(std::atoi(frames.c_str()), 0) << frames;
    }
}

}  // namespace
}  // namespace wk::test
