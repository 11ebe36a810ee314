// What each choice of the settings window enables or shows, the SMS gateway
// page, the capture format list, the links and the small controls.
#include <gtest/gtest.h>

#include <QThread>
#include <climits>

#include "notify/maker.h"
#include "settings/formats.h"
#include "settings/gateways.h"
#include "tests/settings/settings_fixture.h"

namespace wk::test {
namespace {

using Setup = std::function<void(TForm2&)>;

// Drives the settings form through its controls and handlers, then checks what is enabled, shown,
// listed or opened. Setting a check box or radio group from code runs its handler, but after
// setting a combo box the tests call its Change method themselves. Rows of the enabling table
// share one form and inherit the state of the row before, so their order matters. Devices and
// opened links go through fixture members, except in the xdg-open test, which resets the services.
// The last tests use single controls without the form.
struct EnablingCase {
    const char* what;
    Setup setup;
    std::vector<std::pair<const char*, bool>> enabled;  // object name -> own Enabled
};

// A row names only the widgets it checks, so anything else its set-up changes goes unnoticed here
// and is carried into the next row.
TEST_F(SettingsTest, EnablingFollowsTheChoices) {
    const EnablingCase cases[] = {
        {"recording none",
         [](TForm2& f) { f.RadioGroupZapis->SetItemIndex(0); },
         {{"SpinEditFPSwr", false}, {"LabeledEditFps", false}, {"RadioGroupKomprMPEG4", false}}},
        {"recording on motion",
         [](TForm2& f) { f.RadioGroupZapis->SetItemIndex(2); },
         {{"SpinEditFPSwr", true}, {"LabeledEditFps", true}, {"RadioGroupKomprMPEG4", true}}},
        {"no compressor",
         [](TForm2& f) { f.RadioGroupKompr->SetItemIndex(0); },
         {{"ComboBoxCompr", false}, {"LabelKodek", false}}},
        {"compressor",
         [](TForm2& f) { f.RadioGroupKompr->SetItemIndex(1); },
         {{"ComboBoxCompr", true}, {"LabelKodek", true}}},
        {"TV input S-Video",
         [](TForm2& f) {
             // Selecting the item alone does not update the dependent controls in these tests; the
             // Change call on the next line does.
             f.ComboBoxTVWej->SetItemIndex(1);
             f.ComboBoxTVWejChange();
         },
         {{"ComboBoxTVFormat", false},
          {"ComboBoxTVMode", false},
          {"SpinEditTVKannal", false},
          {"Label4", false}}},
        {"e-mail on",
         [](TForm2& f) { f.CheckBoxEmail->SetChecked(true); },
         {{"EditEmail", true}, {"LabelEmail", true}}},
        {"e-mail off",
         [](TForm2& f) { f.CheckBoxEmail->SetChecked(false); },
         {{"EditEmail", false}, {"LabelEmail", false}}},
        {"SMS on, maker's gateway",
         [](TForm2& f) {
             // The gateway is chosen before the box is checked, so the check box's handler already
             // finds gateway 0, which leaves all three message types available.
             f.ComboBoxSMSBramka->SetItemIndex(0);
             f.CheckBoxSMS->SetChecked(true);
         },
         {{"EditSMS", true},
          {"RadioButtonSMSTyp0", true},
          {"RadioButtonSMSTyp1", true},
          {"RadioButtonSMSTyp2", true}}},
        {"SMS on, Clickatell",
         [](TForm2& f) {
             // The box is still checked from the row before, so this line changes nothing. The
             // Change call is what turns off types 1 and 2, leaving plain type 0 for gateway 5.
             f.CheckBoxSMS->SetChecked(true);
             f.ComboBoxSMSBramka->SetItemIndex(5);
             f.ComboBoxSMSBramkaChange();
         },
         {{"EditSMS", true},
          {"RadioButtonSMSTyp0", true},
          {"RadioButtonSMSTyp1", false},
          {"RadioButtonSMSTyp2", false}}},
        {"SMS off",
         [](TForm2& f) { f.CheckBoxSMS->SetChecked(false); },
         {{"EditSMS", false},
          {"LabelSMS", false},
          {"RadioButtonSMSTyp0", false},
          {"RadioButtonSMSTyp1", false}}},
        {"MMS on",
         [](TForm2& f) { f.CheckBoxMMS->SetChecked(true); },
         {{"EditMMS", true}, {"LabelMMS", true}}},
        {"WAP 1.0",
         [](TForm2& f) { f.CheckBoxWAP1->SetChecked(true); },
         {{"CheckBoxWAP121", false},
          {"RadioGroupWAP121", false},
          {"CheckBoxWAP2", false},
          {"RadioGroupWAP2", false}}},
        {"WAP 1.2.1",
         [](TForm2& f) {
             // The row before left WAP 1.0 checked, which locks the other two versions. It is
             // cleared first so that only one version is checked when the flags are compared.
             f.CheckBoxWAP1->SetChecked(false);
             f.CheckBoxWAP121->SetChecked(true);
         },
         {{"CheckBoxWAP1", false},
          {"CheckBoxWAP2", false},
          {"RadioGroupWAP2", false},
          {"RadioGroupWAP121", true}}},
        {"WAP 2.0",
         [](TForm2& f) {
             // Same order as in the row before: release the old version, then check the new one.
             // Only the option group of the checked version ends up enabled.
             f.CheckBoxWAP121->SetChecked(false);
             f.CheckBoxWAP2->SetChecked(true);
         },
         {{"CheckBoxWAP1", false},
          {"CheckBoxWAP121", false},
          {"RadioGroupWAP121", false},
          {"RadioGroupWAP2", true}}},
        {"SMTP login",
         [](TForm2& f) { f.CheckBoxSMTPAutent->SetChecked(true); },
         {{"EditSMTPUser", true},
          {"EditSMTPPassword", true},
          {"LabelSMTPUser", true},
          {"LabelSMTPPassword", true}}},
        {"SMTP no login",
         [](TForm2& f) { f.CheckBoxSMTPAutent->SetChecked(false); },
         {{"EditSMTPUser", false}, {"EditSMTPPassword", false}}},
        {"connection: dial-up outside the program",
         [](TForm2& f) { f.RadioGroupConnectMode->SetItemIndex(2); },
         {{"GroupBoxModemAwaryjne", false},
          {"ComboBoxDialUp", false},
          {"LabelDialUp", false},
          {"LabelModemDelay", false},
          {"SpinEditModemDelay", false}}},
        {"connection: dial-up on demand",
         [](TForm2& f) { f.RadioGroupConnectMode->SetItemIndex(3); },
         {{"GroupBoxModemAwaryjne", true}, {"ComboBoxDialUp", true}, {"SpinEditModemDelay", true}}},
        {"WWW server mode",
         [](TForm2& f) {
             // Forwarding is checked on purpose: server mode must disable the forwarding fields
             // even when the box asks for them.
             f.CheckBoxP2PForward->SetChecked(true);
             f.RadioGroupMode->SetItemIndex(1);
         },
         {{"GroupBoxP2P", false},
          {"SpinEditHTTPPort", false},
          {"CheckBoxP2PForward", false},
          {"GroupBoxP2PForward", false},
          {"EditIPForward", false},
          {"SpinEditPortForward", false}}},
        {"direct connection with forwarding",
         [](TForm2& f) {
             // Already checked by the row before, so the change of mode alone has to bring the
             // forwarding fields back.
             f.CheckBoxP2PForward->SetChecked(true);
             f.RadioGroupMode->SetItemIndex(0);
         },
         {{"GroupBoxP2P", true},
          {"SpinEditHTTPPort", true},
          {"EditIPForward", true},
          {"LabelPortForward", true}}},
        {"direct connection without forwarding",
         [](TForm2& f) {
             // The mode is already 0 here. Unchecking forwarding turns off its address and port
             // but leaves the box itself enabled, so the user can check it again.
             f.RadioGroupMode->SetItemIndex(0);
             f.CheckBoxP2PForward->SetChecked(false);
         },
         {{"CheckBoxP2PForward", true},
          {"LabelIPForward", false},
          {"EditIPForward", false},
          {"SpinEditPortForward", false}}},
    };
    for (const EnablingCase& c : cases) {
        SCOPED_TRACE(c.what);
        c.setup(F());
        for (const auto& [name, on] : c.enabled) {
            // Widgets are looked up by Qt object name. A name that matches nothing gives null, and
            // the assertion then ends the whole test, including the rows that would follow.
            const auto* w = F().findChild<QWidget*>(name);
            ASSERT_NE(w, nullptr) << name;
            // Qt's isEnabled() is also false when a parent is disabled. The widget's own flag is
            // compared instead, so that a disabled group box cannot hide a wrong flag on a control
            // inside it.
            EXPECT_EQ(OwnEnabled(w), on) << name;
        }
    }
}

TEST_F(SettingsTest, UncheckingActiveHidesTheCameraGroupsAndClearsTheDevice) {
    cams_.LoadCameraConfig(0);
    F().CheckBoxActive->SetChecked(true);
    F().ComboBoxDev->SetItemIndex(1);
    F().ComboBoxDevChange();
    // Makes sure the list was filled for device 1 before the box is cleared; otherwise the later
    // count of 2 would prove nothing.
    ASSERT_EQ(F().ComboBoxFormat->count(), 2);
    F().CheckBoxActive->SetChecked(false);
    // isHidden() reports the widget's own state, whereas isVisible() would also depend on the
    // window being shown.
    EXPECT_TRUE(F().GroupBoxKam->isHidden());
    EXPECT_TRUE(F().GroupBoxTV->isHidden());
    EXPECT_EQ(F().ComboBoxDev->ItemIndex(), -1);
    EXPECT_EQ(F().ComboBoxFormat->count(), 2);  // the format list is not refilled
    F().CheckBoxActive->SetChecked(true);
    EXPECT_FALSE(F().GroupBoxKam->isHidden());
    EXPECT_FALSE(F().GroupBoxTV->isHidden());
    // Checking the box again brings the groups back but not the earlier device; the user has to
    // choose one anew.
    EXPECT_EQ(F().ComboBoxDev->ItemIndex(), -1);
}

// The SMS gateway page per gateway and language.
TEST_F(SettingsTest, GatewayPageShowsEachGatewaysFields) {
    // One row per gateway index, -1 meaning none chosen. The account flag covers the user and
    // password fields with their labels, and linkEnd is compared only where a link is expected.
    struct Case {
        int gateway;
        bool account, apiId, link, memo;
        const char* linkEnd;
    };
    const Case cases[] = {
        {-1, false, false, false, false, ""},
        {0, false, false, true, true, ".example"},
        {1, true, false, true, false, "/main.jsp?id=sms_gw"},
        {2, true, false, true, false, "/main.jsp?id=sms_gw"},
        {3, true, false, true, false, "/main.jsp?id=sms_gw"},
        {4, true, false, true, false, "/gwdesc.asp"},
        {5, true, true, true, false, "clickatell.com"},
        {6, false, false, true, false, "/bramkasms/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gateway);
        F().ComboBoxSMSBramka->SetItemIndex(c.gateway);
        F().ComboBoxSMSBramkaChange();
        EXPECT_EQ(!F().EditSMSUser->isHidden(), c.account);
        EXPECT_EQ(!F().LabelSMSUser->isHidden(), c.account);
        EXPECT_EQ(!F().EditSMSPass->isHidden(), c.account);
        EXPECT_EQ(!F().LabelSMSPass->isHidden(), c.account);
        EXPECT_EQ(!F().EditSMSAPI_id->isHidden(), c.apiId);
        EXPECT_EQ(!F().Label28->isHidden(), c.apiId);
        EXPECT_EQ(!F().LabelSMSGateway->isHidden(), c.link);
        EXPECT_EQ(!F().Label27->isHidden(), c.link);
        EXPECT_EQ(!F().MemoSMSGateway->isHidden(), c.memo);
        // Only the end of the address is compared, which is enough to tell the pages apart.
        // Without a gateway the label must be empty as well as hidden.
        const QString link = F().LabelSMSGateway->text();
        EXPECT_TRUE(c.link ? link.endsWith(c.linkEnd) : link.isEmpty()) << link.toStdString();
    }
    // For gateway 0 the language number picks a folder on the site: 1 gives /ang/ and 2 gives
    // /nor/, while the table's row for it ends without a folder.
    EXPECT_EQ(GatewayPageOf(0, 1).link, std::string(kMakerSite) + "/ang/");
    EXPECT_EQ(GatewayPageOf(0, 2).link, std::string(kMakerSite) + "/nor/");
    // Gateway 7 is one past the last known index and gives an empty link instead of an error.
    EXPECT_TRUE(GatewayPageOf(7, 0).link.empty());
}

TEST_F(SettingsTest, ChoosingAGatewayFallsBackToPlainSms) {
    F().CheckBoxSMS->SetChecked(true);
    F().ComboBoxSMSBramka->SetItemIndex(0);
    F().ComboBoxSMSBramkaChange();
    // Type 2 can be chosen under gateway 0, but gateway 4 does not offer it. The switch must
    // therefore move the choice to type 0, or a disabled button would stay selected.
    F().RadioButtonSMSTyp2->setChecked(true);
    F().ComboBoxSMSBramka->SetItemIndex(4);
    F().ComboBoxSMSBramkaChange();
    EXPECT_TRUE(F().RadioButtonSMSTyp0->isChecked());
    EXPECT_FALSE(OwnEnabled(F().RadioButtonSMSTyp1));
    EXPECT_FALSE(OwnEnabled(F().RadioButtonSMSTyp2));
    // Now the other condition is missing: gateway 0 offers all types, but with SMS off a change of
    // gateway must not enable them.
    F().CheckBoxSMS->SetChecked(false);
    F().ComboBoxSMSBramka->SetItemIndex(0);
    F().ComboBoxSMSBramkaChange();
    EXPECT_FALSE(OwnEnabled(F().RadioButtonSMSTyp0));
    EXPECT_FALSE(OwnEnabled(F().RadioButtonSMSTyp1));
}

TEST_F(SettingsTest, FormatListHasOneItemPerMediaType) {
    using K = MediaTypeView::Kind;
    // The entries give kind, a flag, compression code, width, height and bits. The code 0x32595559
    // shows as YUY2 because its bytes, lowest first, are the characters Y, U, Y and 2; small codes
    // have fixed names, such as 0 for RGB and 3 for BITFIELDS.
    cams_.devices = {{"Kamera",
                      {{K::VideoInfo, true, 0, 320, 240, 24},
                       {K::VideoInfo2, true, 0x32595559, 640, 480, 16},
                       {K::Other, false, 0, 0, 0, 0},
                       {K::VideoInfo, true, 0x47504A4D, 1280, 720, 24},
                       {K::VideoInfo, true, 3, 160, 120, 16}}}};
    cams_.LoadCameraConfig(0);
    F().ComboBoxDev->SetItemIndex(0);
    F().ComboBoxDevChange();
    ASSERT_EQ(F().ComboBoxFormat->count(), 5);
    EXPECT_EQ(F().ComboBoxFormat->itemText(0), "RGB 320X240, 24 bity");
    // A VideoInfo2 entry has no blank between the number and "bity", unlike the VideoInfo entries
    // around it. The test fixes that difference.
    EXPECT_EQ(F().ComboBoxFormat->itemText(1), "YUY2 640X480, 16bity");
    // An entry of another kind still gets an item with some text. Skipping it would shift the
    // later items, and the item index would no longer match the index of the media type.
    EXPECT_FALSE(F().ComboBoxFormat->itemText(2).isEmpty());
    EXPECT_EQ(F().ComboBoxFormat->itemText(3), "MJPG 1280X720, 24 bity");
    EXPECT_EQ(F().ComboBoxFormat->itemText(4), "BITFIELDS 160X120, 16 bity");

    // A device that fails while listing keeps the items so far.
    cams_.devices[0].throwAt = 2;
    F().ComboBoxDevChange();
    // The count falls from 5 to 2, so the old list was emptied before the refill, and the items
    // added before the failure at index 2 stay.
    EXPECT_EQ(F().ComboBoxFormat->count(), 2);
    // No device chosen: nothing happens.
    F().ComboBoxDev->SetItemIndex(-1);
    F().ComboBoxDevChange();
    EXPECT_EQ(F().ComboBoxFormat->count(), 2);

    LangIndex = 1;
    // The word for bits is passed in by the caller. Code 1 with 8 by 8 pixels and 8 bits gives
    // "RLE8 8X8, 8 bits".
    EXPECT_EQ(FormatItemText({K::VideoInfo, true, 1, 8, 8, 8}, "bits", 0), "RLE8 8X8, 8 bits");
    EXPECT_EQ(CompressionName(2), "RLE4");
}

TEST_F(SettingsTest, LinksOpenExactlyTheirCaptions) {
    F().LabelStronaWWWClick();
    F().LabelAdresEmailClick();
    // The gateway has to be chosen first, because its link label is empty until then.
    F().ComboBoxSMSBramka->SetItemIndex(4);
    F().ComboBoxSMSBramkaChange();
    F().LabelSMSGatewayClick();
    ASSERT_EQ(links_.size(), 3u);
    EXPECT_EQ(links_[0], kMakerSite);
    EXPECT_EQ(links_[1], QString("mailto:") + kMakerEmail);
    EXPECT_EQ(links_[2], "https://www.pswin.com/gwdesc.asp");
    // Stands for a desktop that cannot open links. If the click handler let the exception out,
    // this test would fail.
    Services().openLink = [](const QString&) { throw std::runtime_error("no handler"); };
    F().LabelStronaWWWClick();  // swallowed
}

// The desktop's handler is xdg-open; a stand-in first on PATH records what
// it was asked to open.
TEST_F(SettingsTest, LinksGoToXdgOpen) {
    // Drops the fixture's recording openLink, so the click runs the real link service.
    ResetServices();
    TempDir bin;
    const auto record = bin.path() / "opened";
    // The script appends each argument on a line of its own, so a second argument or a second call
    // would show up as extra lines in the record.
    WriteFileBytes(bin.path() / "xdg-open",
                   "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + record.string() + "'\n");
    // The file needs the execute permission before it can be started as a program.
    std::filesystem::permissions(bin.path() / "xdg-open", std::filesystem::perms::owner_all);
    // Copied into a string before PATH is changed, because the pointer from getenv may no longer
    // be valid after setenv.
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (bin.str() + ":" + path).c_str(), 1);
    F().LabelAdresEmailClick();
    // Put back straight after the click, so that neither the skip nor a failed check below can
    // leave the changed PATH to later tests.
    setenv("PATH", path.c_str(), 1);
    // The opener runs as a separate process and may write its record after the click returns. The
    // loop waits at most 100 times 20 ms, about two seconds, and stops as soon as there is
    // something to read.
    for (int i = 0; i < 100 && ReadFileBytes(record).empty(); ++i) QThread::msleep(20);
    if (ReadFileBytes(record).empty()) GTEST_SKIP() << "this Qt platform opens no links";
    EXPECT_EQ(ReadFileBytes(record), std::string("mailto:") + kMakerEmail + "\n");
}

TEST(SettingsControls, SpinEditsClampAndReadTheirText) {
    // With limits 1 to 25, setting 30 gives 25 and setting -4 gives 1.
    WkSpinEdit spin(nullptr, "s", 1, 25);
    spin.SetValue(30);
    EXPECT_EQ(spin.Value(), 25);
    spin.SetValue(-4);
    EXPECT_EQ(spin.Value(), 1);
    // Equal limits of 0 and 0 mean no limit at all, not a range holding just 0, so even INT_MIN
    // passes unchanged.
    WkSpinEdit open(nullptr, "o", 0, 0);
    open.SetValue(INT_MIN);
    EXPECT_EQ(open.Value(), INT_MIN);
    open.SetValue(99999);
    EXPECT_EQ(open.Value(), 99999);
    // Writing to the inner line edit goes round SetValue, as typing does. Value() has to interpret
    // the text when it is asked.
    spin.findChild<QLineEdit*>()->setText("abc");
    EXPECT_EQ(spin.Value(), 1);  // not a number: the lower limit
}

TEST(SettingsControls, RadioGroupsClampAndRunTheirHandler) {
    WkRadioGroup group(nullptr, "g");
    group.SetItems({"a", "b", "c"});
    int clicks = 0;
    group.OnClick = [&] { ++clicks; };
    // Too large an index selects the last item, here 2 of three items. Anything below -1 becomes
    // -1, which clears the choice.
    group.SetItemIndex(7);
    EXPECT_EQ(group.ItemIndex(), 2);
    EXPECT_TRUE(group.Button(2)->isChecked());
    group.SetItemIndex(-9);
    EXPECT_EQ(group.ItemIndex(), -1);
    EXPECT_FALSE(group.Button(2)->isChecked());
    // Two real changes, to 2 and then to -1, ran the handler once each.
    EXPECT_EQ(clicks, 2);
    group.SetItemIndex(-1);  // no change, no click
    EXPECT_EQ(clicks, 2);
    // A click on the button takes the same path as a change from code: the index follows and the
    // handler runs once.
    group.Button(1)->click();  // a click by the user
    EXPECT_EQ(group.ItemIndex(), 1);
    EXPECT_EQ(clicks, 3);
    group.Button(1)->click();  // clicking the chosen item keeps it
    EXPECT_TRUE(group.Button(1)->isChecked());
    EXPECT_EQ(group.ItemIndex(), 1);
}

TEST(SettingsControls, CheckBoxesRunTheirHandlerWhenCodeSetsThem) {
    WkCheckBox box(nullptr, "b");
    int clicks = 0;
    box.OnClick = [&] { ++clicks; };
    box.SetChecked(true);
    // Setting the value it already has runs nothing. The first call and the user's click, which
    // toggles the box off, make the two handler runs.
    box.SetChecked(true);
    box.click();
    EXPECT_FALSE(box.Checked());
    EXPECT_EQ(clicks, 2);
}

TEST(SettingsControls, ComboIndexOutsideTheListChoosesNothing) {
    WkComboBox combo(nullptr, "c");
    combo.addItems({"a", "b"});
    combo.SetItemIndex(1);
    EXPECT_EQ(combo.ItemIndex(), 1);
    // Index 2 is one past the end of two items. Unlike the radio group, the combo box does not
    // fall back to the last item but clears the choice and the text.
    combo.SetItemIndex(2);
    EXPECT_EQ(combo.ItemIndex(), -1);
    EXPECT_EQ(combo.Text(), "");
}

}  // namespace
}  // namespace wk::test
