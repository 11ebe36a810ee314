// The settings window's update button and the start-up check reach the
// real check and the update window through the shell's wiring.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTimer>

#include "app/core/globals.h"
#include "app/shell/links.h"
#include "app/shell/settings_wiring.h"
#include "app/shell/update_form.h"
#include "notify/update_check.h"
#include "notify/update_download.h"
#include "settings/links.h"
#include "tests/update/update_fixture.h"

namespace wk::test {
namespace {

class Wiring : public UpdateFixture {
  protected:
    void TearDown() override {
        DestroyUpdateForm();
        ResetServices();
        UpdateFixture::TearDown();
    }
};

TEST_F(Wiring, SettingsHooksAndLinksLeadToTheCheckAndTheWindow) {
    InstallShellServices();
    CreateUpdateForm(nullptr);
    ASSERT_NE(Form3, nullptr);
    // No camera panel set: offline, so nothing is asked.
    int fetches = 0;
    UpdateEnv().httpGet = [&](const std::string&, const std::string& path, std::string& text) {
        ++fetches;
        text = path == "/last_version.html" ? "2.0.1.0" : "";
        return 0;
    };
    EXPECT_EQ(Services().checkNewVersion(), "");
    EXPECT_EQ(fetches, 0);

    UpdateEnv().online = [] { return true; };
    // The program's own version as the shell knows it (2.0.0.1 here).
    EXPECT_EQ(UpdateEnv().fileVersion(), Links().FileVersionText());
    NewVersionText = Services().checkNewVersion();
    EXPECT_EQ(NewVersionText, "2.0.1.0");

    bool shown = false;
    QTimer::singleShot(0, [&] {
        shown = Form3->isVisible() && DownloadState == 1;
        Form3->Button2->click();
    });
    Services().showNewVersion();
    EXPECT_TRUE(shown);

    shown = false;
    QTimer::singleShot(0, [&] {
        shown = Form3->isVisible();
        Form3->Button2->click();
    });
    Links().ShowNewVersion();  // the start-up's way in
    EXPECT_TRUE(shown);
}

}  // namespace
}  // namespace wk::test
