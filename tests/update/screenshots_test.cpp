// Pictures of the update window's states in Polish and English, for a
// person to look at: only when WK_UPDATE_SHOTS names a folder (run on a
// real X display, e.g. under xvfb-run with QT_QPA_PLATFORM=xcb).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <cstdlib>

#include "app/core/globals.h"
#include "app/shell/update_form.h"
#include "notify/update_check.h"
#include "notify/update_download.h"
#include "tests/update/update_fixture.h"

namespace wk::test {
namespace {

namespace fs = std::filesystem;

class UpdateWindowShots : public UpdateFixture {};

TEST_F(UpdateWindowShots, ThreeStatesInPolishAndEnglish) {
    const char* out = std::getenv("WK_UPDATE_SHOTS");
    if (!out || !*out) GTEST_SKIP() << "WK_UPDATE_SHOTS names no folder";
    if (!haveOpenssl_) GTEST_SKIP() << "the openssl tool is not installed";
    fs::create_directories(out);
    // Without a connection and a newer version text ShowNewVersion opens no window, so both are
    // supplied here together with the current version.
    UpdateEnv().online = [] { return true; };
    UpdateEnv().fileVersion = [] { return std::string("2.0.0.1"); };
    NewVersionText = "2.1.0.0";
    const fs::path program = dir_.path() / "wyrlakamera";

    SigningKey key;
    ASSERT_TRUE(MakeSigningKey(dir_.path(), "maker", key));
    // The padding follows a # and is a shell comment after the exit, so the script still runs. The
    // file has 17 + 1 + 400000 + 1 = 400019 bytes, enough to see the bar move. It must be complete
    // before it is signed.
    WriteFileBytes(SiteInstaller(), "#!/bin/sh\nexit 0\n#" + std::string(400000, 'p') + "\n");
    ASSERT_TRUE(SignFile(key, SiteInstaller()));

    for (int lang : {0, 1}) {
        LangIndex = lang;
        const std::string tag = lang == 0 ? "pl" : "en";
        auto shot = [&](QWidget& w, const std::string& name) {
            // Mapped and painted before the picture is taken.
            EXPECT_TRUE(
                WaitUntil([&] { return w.windowHandle() && w.windowHandle()->isExposed(); }));
            // The wait goes through WaitUntil because that runs the event loop and lets the window
            // paint; a plain sleep would not. Its result does not matter.
            const auto painted = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
            WaitUntil([&] { return std::chrono::steady_clock::now() > painted; });
            const std::string file = std::string(out) + "/" + tag + "-" + name;
            EXPECT_TRUE(w.grab().save(QString::fromStdString(file + ".png")));
            // With a window manager, the whole screen shows the title bar too.
            if (std::getenv("WK_UPDATE_SHOTS_SCREEN")) {
                int rc = 0;
                RunCommand("import -window root '" + file + "-screen.png'", &rc);
                EXPECT_EQ(rc, 0);
            }
        };
        for (const char* mode : {"step", "stall"}) {
            // A successful round renames this file, so it is written again before each window.
            WriteFileBytes(program, "program");
            LocalSite site;
            std::string why;
            ASSERT_TRUE(site.Start(SiteRoot(), mode, &why)) << why;
            SetUpdateSettings(site.Base(), key.publicBase64);
            TForm3 form;
            // The rename is pointed at the file in the temporary folder instead of the running
            // test program.
            form.ProgramFile = [&] { return program.string(); };
            const bool good = std::string(mode) == "step";
            // ShowNewVersion blocks in its own event loop, so the steps are queued first and run
            // inside it. They must end with the click on Button3, or the call would not return.
            QTimer::singleShot(0, [&] {
                if (good) shot(form, "1-offer");
                form.Button1->click();
                EXPECT_TRUE(WaitUntil([&] { return form.dxfProgressBar1->value() > 0; }));
                if (good) {
                    site.Release(0);
                    // The server sends quarters rounded up, here 100005 bytes. One piece doubled
                    // is 200010 and too small; two pieces doubled are 400020, just over the
                    // maximum of 400019.
                    EXPECT_TRUE(WaitUntil([&] {
                        return form.dxfProgressBar1->value() * 2 >= form.dxfProgressBar1->maximum();
                    }));
                    shot(form, "2-downloading");
                    site.Release(1);
                    site.Release(2);
                } else {
                    // The client is stopped directly, which brings the failed state without the
                    // question that the button would ask.
                    form.IdHTTP1.Disconnect();
                }
                EXPECT_TRUE(WaitUntil([] { return DownloadState == 3 && !DownloadRunning; }));
                shot(form, good ? "3-ended" : "3-failed");
                form.Button3->click();
            });
            form.ShowNewVersion();
        }
    }
}

}  // namespace
}  // namespace wk::test
