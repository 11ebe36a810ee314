// The public flags of a camera: which edits clear them, when they are stored,
// and when the pages are published again.
#include <gtest/gtest.h>

#include "tests/settings/settings_fixture.h"

namespace wk::test {
namespace {

// One row of the table: FollowTheChangeRules seeds a camera, loads it, runs the edit, saves, and
// works out its expectations from the two bools together with the active state and the mode.
struct FlagCase {
    const char* what;
    // Runs last inside the seeding lambda, so it overrides the common values; nullptr means they
    // stand as they are.
    std::function<void(Registry&)> seed;  // stored before the read (both boxes on, WAP 1.2.1)
    // Runs between the load and the save, so a control set to a value other than the stored one
    // counts as the change under test.
    std::function<void(TForm2&)> edit;
    // These say whether the edit clears the flag, not how the flag ends up. "WWW rate" has
    // clearsWWW true, yet an active camera ends with the flag set and only an inactive one ends
    // with it false.
    bool clearsWWW, clearsWAP;
};

// A row that switches a box on must first seed it as off, or the edit would change nothing. "WAP
// 1.2.1 off" seeds WAP 2.0 on so that one version stays ticked and WAP pages remain public after
// the edit.
const FlagCase kCases[] = {
    {"nothing", nullptr, [](TForm2&) {}, false, false},
    {"WWW switched on", [](Registry& r) { r.WriteBool("WWW-zezw", false); },
     [](TForm2& f) { f.CheckBoxZezwWWW->SetChecked(true); }, true, false},
    {"WWW switched off", nullptr, [](TForm2& f) { f.CheckBoxZezwWWW->SetChecked(false); }, false,
     false},
    {"WWW rate", nullptr, [](TForm2& f) { f.SpinEditFPSftpWWW->SetValue(2); }, true, false},
    {"WWW rate unit", nullptr,
     [](TForm2& f) {
         // Unit and number are both set while the rate stays at the seeded 1.0, so a save that
         // compared the controls instead of the rate would fail this row.
         f.RadioGroupFpsFtpWWW->SetItemIndex(1);
         f.SpinEditFPSftp_WWW->SetValue(1);  // 1 s per picture is the same rate
     },
     false, false},
    {"WAP switched on", [](Registry& r) { r.WriteBool("WAP-zezw", false); },
     [](TForm2& f) { f.CheckBoxZezwWAP->SetChecked(true); }, false, true},
    {"WAP rate", nullptr, [](TForm2& f) { f.SpinEditFPSftpWAP->SetValue(3); }, false, true},
    {"WAP 1.0 on", nullptr, [](TForm2& f) { f.CheckBoxWAP1->SetChecked(true); }, false, true},
    {"WAP 2.0 on", nullptr, [](TForm2& f) { f.CheckBoxWAP2->SetChecked(true); }, false, true},
    {"WAP 1.2.1 off", [](Registry& r) { r.WriteBool("WAP 2.0", true); },
     [](TForm2& f) { f.CheckBoxWAP121->SetChecked(false); }, false, false},
    {"WAP 1.2.1 picture", nullptr, [](TForm2& f) { f.RadioGroupWAP121->SetItemIndex(1); }, false,
     true},
    {"WAP 2.0 picture", nullptr, [](TForm2& f) { f.RadioGroupWAP2->SetItemIndex(0); }, false, true},
    {"WAP picture size", nullptr, [](TForm2& f) { f.SpinEditWAP_x->SetValue(200); }, false, false},
    {"FTP host", nullptr, [](TForm2& f) { f.EditFTPHost->setText("ftp2.example.org"); }, true,
     true},
    {"FTP user", nullptr, [](TForm2& f) { f.EditFTPUser->setText("ola"); }, true, true},
    {"FTP password", nullptr, [](TForm2& f) { f.EditFTPPassword->setText("nowe"); }, true, true},
    {"FTP port", nullptr, [](TForm2& f) { f.SpinEditFTPPort->SetValue(2121); }, true, true},
    {"FTP folder", nullptr, [](TForm2& f) { f.EditKatWWW->setText("kamery"); }, true, true},
    {"clip server", nullptr, [](TForm2& f) { f.EditFTPHostAVI->setText("avi.example.org"); }, false,
     false},
    {"alarm text", nullptr, [](TForm2& f) { f.EditPowiadTekst->setText("ruch"); }, false, false},
};

// The tuple holds the active state and then the mode; the binding in the test and the name
// generator both rely on that order.
class PublicFlags : public SettingsTest,
                    public ::testing::WithParamInterface<std::tuple<bool, int>> {};

// For an active and an inactive camera, in direct-connection mode (0) and in
// WWW-server mode (1).
TEST_P(PublicFlags, FollowTheChangeRules) {
    const auto [active, modeComm] = GetParam();
    constexpr int cam = 1;
    // All rows share one fixture, so the seeding below writes every value a row may edit, which
    // keeps one row from leaking into the next. A failed ASSERT ends the whole loop, while a
    // failed EXPECT lets later rows run.
    for (const FlagCase& c : kCases) {
        SCOPED_TRACE(c.what);
        SeedCamera(cam, [&](Registry& r) {
            r.WriteBool("Active", active);
            r.WriteBool("WWW-zezw", true);
            r.WriteBool("WAP-zezw", true);
            r.WriteBool("WAP 1.0", false);
            r.WriteBool("WAP 1.2.1", true);
            r.WriteBool("WAP 2.0", false);
            r.WriteInteger("WAP 1.2.1-obraz", 2);
            r.WriteInteger("WAP 2.0-obraz", 2);
            r.WriteFloat("Fps-WWW", 1.0);
            r.WriteFloat("Fps-WAP", 1.0);
            r.WriteString("FTP host", "ftp.example.org");
            r.WriteInteger("FTP port", 21);
            r.WriteString("FTP kat", "");
            r.WriteString("FTP user", "jan");
            r.WriteString("FTP password", "");
            r.WriteInteger("WAP-x", 100);
            r.WriteString("FTP host - AVI", "");
            r.WriteString("Powiad text", "");
            // Both flags start set, so a false one after the save can only come from the edit.
            r.WriteBool("WWW-public", true);
            r.WriteBool("WAP-public", true);
            if (c.seed) c.seed(r);
        });
        CfgModeComm = static_cast<uint8_t>(modeComm);
        ASSERT_EQ(cams_.LoadCameraConfig(cam), 0);
        // A reference, so the checks after the save and after the second load see the current
        // record without fetching it again.
        const CameraRecord& rec = cams_.records[cam];
        ASSERT_TRUE(rec.WWWPublic && rec.WAPPublic);
        c.edit(F());
        // Zeroed after the load and the edit, so the counts below belong to the save alone.
        cams_.publishWWW = cams_.publishWAP = cams_.uploadsWWW = cams_.uploadsWAP = 0;
        ASSERT_EQ(WriteCameraSettings(cam), 0);

        const bool www = active && F().CheckBoxZezwWWW->Checked();
        // The WAP box alone is not enough: at least one version box must be ticked too.
        const bool wap = active && F().CheckBoxZezwWAP->Checked() &&
                         (F().CheckBoxWAP1->Checked() || F().CheckBoxWAP121->Checked() ||
                          F().CheckBoxWAP2->Checked());
        // A flag stays set while the pages are public; a cleared flag is
        // stored at once, published or not.
        EXPECT_EQ(CameraBool(cam, "WWW-public"), www || !c.clearsWWW);
        // For "WAP rate" an inactive camera gives false || !true, so false is stored; an active
        // one gives true, because wap is true.
        EXPECT_EQ(CameraBool(cam, "WAP-public"), wap || !c.clearsWAP);
        EXPECT_EQ(rec.WWWPublic, www || !c.clearsWWW);
        EXPECT_EQ(rec.WWWOn, www);
        EXPECT_EQ(rec.WAPOn, wap);
        const bool server = modeComm == 1;
        // Publishing is expected on each save in server mode with the page on, changed or not:
        // "nothing" on an active camera gives 1 here and 0 uploads below.
        EXPECT_EQ(cams_.publishWWW, server && www ? 1 : 0);
        EXPECT_EQ(cams_.publishWAP, server && wap ? 1 : 0);
        // Pages go up again only where a change cleared the flag.
        EXPECT_EQ(cams_.uploadsWWW, server && www && c.clearsWWW ? 1 : 0);
        EXPECT_EQ(cams_.uploadsWAP, server && wap && c.clearsWAP ? 1 : 0);

        // A cleared flag of an inactive camera stays cleared at the next read.
        ASSERT_EQ(cams_.LoadCameraConfig(cam), 0);
        EXPECT_EQ(rec.WWWPublic, www || !c.clearsWWW);
    }
}

// Two states times two modes give four instances of the test.
INSTANTIATE_TEST_SUITE_P(ActiveAndMode, PublicFlags,
                         ::testing::Combine(::testing::Bool(), ::testing::Values(0, 1)),
                         [](const auto& tpi) {
                             // Names must be unique and free of punctuation; these come out as
                             // ActiveDirect, ActiveWwwServer, InactiveDirect and
                             // InactiveWwwServer.
                             return std::string(std::get<0>(tpi.param) ? "Active" : "Inactive") +
                                    (std::get<1>(tpi.param) ? "WwwServer" : "Direct");
                         });

TEST_F(SettingsTest, WapIsNotPublishedWithoutAVersionBox) {
    SeedCamera(0, [](Registry& r) {
        r.WriteBool("Active", true);
        r.WriteBool("WAP-zezw", true);
        // With no version ticked the enabled WAP box yields no page, the same rule as wap in
        // FollowTheChangeRules.
        r.WriteBool("WAP 1.2.1", false);
        r.WriteBool("WAP-public", true);
    });
    CfgModeComm = 1;
    ASSERT_EQ(cams_.LoadCameraConfig(0), 0);
    ASSERT_EQ(WriteCameraSettings(0), 0);
    EXPECT_EQ(cams_.publishWAP, 0);
    EXPECT_FALSE(cams_.records[0].WAPOn);
    EXPECT_TRUE(CameraBool(0, "WAP-public"));  // nothing cleared it, nothing wrote it
}

// The stale publication: an FTP server changed while the camera was off;
// once it is switched on in WWW-server mode its pages must reach the new
// server.
TEST_F(SettingsTest, PagesReachAServerChangedWhileTheCameraWasOff) {
    SeedCamera(0, [](Registry& r) {
        r.WriteBool("Active", false);
        r.WriteBool("WWW-zezw", true);
        r.WriteBool("WWW-public", true);
    });
    CfgModeComm = 1;
    ASSERT_EQ(cams_.LoadCameraConfig(0), 0);
    F().EditFTPHost->setText("nowy.example.org");
    ASSERT_EQ(WriteCameraSettings(0), 0);
    // The second load takes the cleared flag from the registry, so the upload below depends on the
    // first save having stored it.
    ASSERT_EQ(cams_.LoadCameraConfig(0), 0);
    F().CheckBoxActive->SetChecked(true);
    ASSERT_EQ(WriteCameraSettings(0), 0);
    // The counter is not reset between the saves, so 1 also shows that the save with the camera
    // off uploaded nothing.
    EXPECT_EQ(cams_.uploadsWWW, 1);
    EXPECT_TRUE(CameraBool(0, "WWW-public"));
}

TEST_F(SettingsTest, ClearPublicFlagsTouchesCamerasOneToFour) {
    EXPECT_EQ(ClearPublicFlags(), 0);
    for (int cam = 0; cam < 4; ++cam) {
        EXPECT_FALSE(CameraBool(cam, "WWW-public"));
        EXPECT_FALSE(CameraBool(cam, "WAP-public"));
    }
    Registry reg;
    // Index 4 is the fifth camera, just past the loop above; clearing must not create a key for
    // it.
    EXPECT_FALSE(reg.KeyExists(CameraKeyPath(4)));
}

}  // namespace
}  // namespace wk::test
