// A camera's settings: defaults, the controls' limits, passwords, the SMS
// type, device lists and the hand-over to the sender channels.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/core/system.h"
#include "tests/settings/settings_fixture.h"

namespace wk::test {
namespace {

// Follows one camera's settings between the registry, the controls of the settings window and the
// record in cams_. A test seeds registry values and calls Read, or sets controls and calls
// WriteCameraSettings, then looks at where the values should have arrived. SetUp has already done
// one read, so a test starts with a key that holds the defaults. A read takes the values in a
// fixed order and stops at the first fault, so what came before the fault is already applied and
// what comes after is untouched.
class CameraStore : public SettingsTest {
  protected:
    // The base set-up has to run first. The read that follows also writes the missing defaults to
    // the registry, which the first test relies on when it opens the key and counts its values.
    void SetUp() override {
        SettingsTest::SetUp();
        cams_.LoadCameraConfig(kCam);  // the device list, then the read
    }
    // Gives 0 when the whole read succeeded and -1 when it stopped at a fault.
    int Read() { return cams_.LoadCameraConfig(kCam); }
    // Takes its argument by value because ScrambleString changes the string in place. The check is
    // an EXPECT since ASSERT cannot be used in a function that returns a value.
    static std::string Scramble(std::string s) {
        EXPECT_EQ(ScrambleString(s, +1), 0);
        return s;
    }
    CameraRecord& Rec() { return cams_.records[kCam]; }
    // The index counts from zero, so this camera is "Kamera 3" in the key path and "Kam3" in the
    // log.
    static constexpr int kCam = 2;
};

TEST_F(CameraStore, ACameraWithoutAKeyGetsEveryDefault) {
    Registry reg;
    ASSERT_TRUE(reg.OpenKey(CameraKeyPath(kCam), false));
    EXPECT_EQ(reg.CurrentPath(), "\\Software\\Wyrla Kamera\\Kamera 3\\");
    // The exact count makes this test fail when a setting is added or dropped, so the number must
    // change together with the settings.
    EXPECT_EQ(reg.GetValueNames().size(), 56u);
    EXPECT_FALSE(Rec().Active);
    EXPECT_EQ(Rec().SystemFps, 25);
    EXPECT_EQ(cams_.detectionInterval[kCam], 200);
    EXPECT_EQ(Rec().RecordMode, 0);
    EXPECT_EQ(Rec().RecordFps, 5);
    EXPECT_EQ(Rec().RecordInterval, 200);
    EXPECT_FALSE(Rec().DREnabled);
    EXPECT_EQ(cams_.sensitivity[kCam], 0);
    EXPECT_TRUE(Rec().WAP121);
    EXPECT_FALSE(Rec().WAP10 || Rec().WAP20);
    EXPECT_EQ(Rec().WAP121Format, 2);
    EXPECT_EQ(Rec().WAPWidth, 100);
    EXPECT_EQ(Rec().WAPHeight, 75);
    EXPECT_EQ(Rec().WWWFps, 1.0);
    EXPECT_EQ(Rec().WAPInterval, 1000.0);
    EXPECT_EQ(Rec().SmtpPort, 25);
    EXPECT_EQ(Rec().FtpPort, 21);
    EXPECT_EQ(F().SpinEditFTPPortAVI->Value(), 21);
    EXPECT_EQ(Rec().SmsGateway, 0);
    EXPECT_EQ(reg.ReadFloat("Fps-WWW"), 1.0);
    EXPECT_EQ(reg.ReadInteger("TVCardCanel"), 12);
    EXPECT_EQ(reg.ReadInteger("Device"), -1);
    EXPECT_TRUE(F().GroupBoxKam->isHidden());
    ASSERT_EQ(cams_.folders.size(), 1u);
}

// The interval is 1000 ms divided by the shown rate, but not under 200 ms: 3 gives 333, while 6
// would give 166 and is held at 200. The control first limits the rate to 1..25, so a stored 0
// counts as 1 and gives 1000.
TEST_F(CameraStore, CaptureRateSetsTheDetectionInterval) {
    for (const auto& [stored, shown, interval] :
         {std::tuple{3, 3, 333}, std::tuple{6, 6, 200}, std::tuple{0, 1, 1000},
          std::tuple{30, 25, 200}, std::tuple{5, 5, 200}, std::tuple{4, 4, 250}}) {
        // The init capture copies the value because a structured binding cannot be captured by
        // name before C++20.
        SeedCamera(kCam, [s = stored](Registry& r) { r.WriteInteger("System Fps", s); });
        ASSERT_EQ(Read(), 0);
        EXPECT_EQ(F().SpinEditFps->Value(), shown) << stored;
        EXPECT_EQ(Rec().SystemFps, shown);
        EXPECT_EQ(cams_.detectionInterval[kCam], interval) << stored;
    }
}

// "Fps-WWW" is shown as pictures per second, or below one picture per
// second as seconds per picture; unusable stored rates read as 1.
TEST_F(CameraStore, PictureRateIsShownInTheUnitThatFits) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Item 0 of the radio group means pictures per second and item 1 seconds per picture. A -1
    // marks the control that the row's unit does not use, and that control is not checked.
    struct Case {
        double stored;
        int item, perSecond, secondsPer;
        double fps;
    };
    // The window can only approximate some rates: 0.3 is 3.33 seconds per picture and shows as 3,
    // 15 shows as 10, and 1e-300 stops at 3600 seconds. The record's rate, in the last column,
    // still keeps the stored number exactly.
    const Case cases[] = {
        {0.25, 1, -1, 4, 0.25},   {2.5, 0, 2, -1, 2.5}, {0.3, 1, -1, 3, 0.3},
        {15, 0, 10, -1, 15},      {0, 0, 1, -1, 1.0},   {-2, 0, 1, -1, 1.0},
        {nan, 0, 1, -1, 1.0},     {inf, 0, 1, -1, 1.0}, {1e-300, 1, -1, 3600, 1e-300},
        {1e300, 0, 10, -1, 1e300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        SeedCamera(kCam, [&](Registry& r) { r.WriteFloat("Fps-WWW", c.stored); });
        ASSERT_EQ(Read(), 0);
        EXPECT_EQ(F().RadioGroupFpsFtpWWW->ItemIndex(), c.item);
        if (c.perSecond > 0) {
            EXPECT_EQ(F().SpinEditFPSftpWWW->Value(), c.perSecond);
        }
        if (c.secondsPer > 0) {
            EXPECT_EQ(F().SpinEditFPSftp_WWW->Value(), c.secondsPer);
        }
        EXPECT_EQ(Rec().WWWFps, c.fps);
        // Even 1e-300 gives a finite interval, since 1000 / 1e-300 is 1e303 and fits a double. A
        // rate of zero would give infinity, which reading it as 1 prevents.
        EXPECT_TRUE(std::isfinite(Rec().WWWInterval));
    }
}

// A stored 0.3 is shown as 3 seconds per picture, so the save writes 1/3. Because this changes the
// rate, the save also clears the "WWW-public" flag.
TEST_F(CameraStore, ARateTheWindowCannotShowExactlyIsSavedAsShown) {
    SeedCamera(kCam, [](Registry& r) {
        r.WriteFloat("Fps-WWW", 0.3);
        r.WriteBool("WWW-public", true);
    });
    ASSERT_EQ(Read(), 0);
    EXPECT_TRUE(Rec().WWWPublic);
    ASSERT_EQ(WriteCameraSettings(kCam), 0);
    EXPECT_EQ(
        Stored<double>(CameraKeyPath(kCam), [](Registry& r) { return r.ReadFloat("Fps-WWW"); }),
        1.0 / 3);
    EXPECT_FALSE(Rec().WWWPublic);
    EXPECT_DOUBLE_EQ(Rec().WWWInterval, 3000.0);
    // Rates the window shows exactly come back unchanged and clear nothing.
    ASSERT_EQ(Read(), 0);
    // The first save cleared the flag, so it is set again here. The rate is now one the window
    // shows exactly, and the second save must leave the flag alone.
    SeedCamera(kCam, [](Registry& r) { r.WriteBool("WWW-public", true); });
    ASSERT_EQ(Read(), 0);
    ASSERT_EQ(WriteCameraSettings(kCam), 0);
    EXPECT_TRUE(Rec().WWWPublic);
    EXPECT_TRUE(CameraBool(kCam, "WWW-public"));
}

TEST_F(CameraStore, IndexesOutsideTheirListsChooseNothing) {
    SeedCamera(kCam, [](Registry& r) {
        r.WriteBool("Active", true);
        r.WriteInteger("Device", 7);
        r.WriteInteger("SMS Bramka", 9);
        r.WriteInteger("TVCardInput", 2);
        r.WriteInteger("Zapis", 5);
        r.WriteInteger("DR-czułość", -3);
    });
    // Starts from a mode other than the expected 2, so the check below proves that the read set
    // it.
    Rec().RecordMode = 1;
    ASSERT_EQ(Read(), 0);
    EXPECT_EQ(F().ComboBoxDev->ItemIndex(), -1);
    EXPECT_EQ(F().ComboBoxFormat->count(), 0);
    EXPECT_EQ(F().ComboBoxSMSBramka->ItemIndex(), -1);
    EXPECT_EQ(Rec().SmsGateway, -1);
    EXPECT_EQ(F().ComboBoxTVWej->ItemIndex(), -1);
    EXPECT_EQ(F().RadioGroupZapis->ItemIndex(), 2);  // a radio group takes the last item
    EXPECT_EQ(Rec().RecordMode, 2);
    EXPECT_EQ(F().RadioGroupDR->ItemIndex(), -1);
    EXPECT_FALSE(Rec().DREnabled);
    EXPECT_EQ(cams_.sensitivity[kCam], 0);
    // The save writes what the controls show, so the stored indexes that matched no list entry are
    // replaced by -1. The sensitivity is stored as -1 too, although in memory it is 0.
    ASSERT_EQ(WriteCameraSettings(kCam), 0);
    EXPECT_EQ(CameraInt(kCam, "Device"), -1);
    EXPECT_EQ(CameraInt(kCam, "SMS Bramka"), -1);
    EXPECT_EQ(CameraInt(kCam, "TVCardInput"), -1);
    EXPECT_EQ(CameraInt(kCam, "DR-czułość"), -1);
}

// The format list depends on the chosen device, so the device must be selected and the list filled
// before the format index can be applied. With no device chosen, as in the test above, the list is
// empty.
TEST_F(CameraStore, DeviceAndFormatComeBackAsStored) {
    SeedCamera(kCam, [](Registry& r) {
        r.WriteBool("Active", true);
        r.WriteInteger("Device", 1);
        r.WriteInteger("Format", 1);
    });
    ASSERT_EQ(Read(), 0);
    EXPECT_FALSE(F().GroupBoxKam->isHidden());
    EXPECT_EQ(F().ComboBoxDev->Text(), "Karta TV");
    EXPECT_EQ(F().ComboBoxFormat->count(), 2);
    EXPECT_EQ(F().ComboBoxFormat->ItemIndex(), 1);
    ASSERT_EQ(WriteCameraSettings(kCam), 0);
    EXPECT_EQ(CameraInt(kCam, "Device"), 1);
    EXPECT_EQ(CameraInt(kCam, "Format"), 1);
}

TEST_F(CameraStore, AnUnknownSmsTypeIsKeptUntilTheNextSave) {
    // Another button is checked beforehand, so that finding type 0 checked after the read shows a
    // real change.
    F().RadioButtonSMSTyp2->setChecked(true);
    SeedCamera(kCam, [](Registry& r) {
        r.WriteInteger("SMS typ", 5);
        r.WriteInteger("SMS Bramka", 0);
    });
    ASSERT_EQ(Read(), 0);
    // Until the next save the record and the window disagree: the record holds the stored 5 and
    // the window shows type 0. The save then takes the window's type.
    EXPECT_EQ(Rec().SmsType, 5);
    EXPECT_TRUE(
        F().RadioButtonSMSTyp0->isChecked());  // the gateway handler's fallback, not the value
    ASSERT_EQ(WriteCameraSettings(kCam), 0);
    EXPECT_EQ(CameraInt(kCam, "SMS typ"), 0);
}

// Apply keeps the window open; the next OK must store the same SMS type.
TEST_F(CameraStore, TheSmsTypeSurvivesApplyFollowedByOk) {
    F().CheckBoxSMS->SetChecked(true);
    F().ComboBoxSMSBramka->SetItemIndex(0);
    // The handler runs before the type is chosen because it can fall back to type 0, which would
    // undo the choice of type 1.
    F().ComboBoxSMSBramkaChange();
    F().RadioButtonSMSTyp1->setChecked(true);
    ASSERT_EQ(WriteCameraSettings(kCam), 0);  // Apply
    EXPECT_EQ(CameraInt(kCam, "SMS typ"), 1);
    // If the first save left another button checked, the second would store that type in place of
    // 1.
    EXPECT_TRUE(F().RadioButtonSMSTyp1->isChecked());
    ASSERT_EQ(WriteCameraSettings(kCam), 0);  // OK
    EXPECT_EQ(CameraInt(kCam, "SMS typ"), 1);
    EXPECT_EQ(Rec().SmsType, 1);
    ASSERT_EQ(Read(), 0);
    EXPECT_TRUE(F().RadioButtonSMSTyp1->isChecked());
}

// Every byte value at each of the four key positions of a UTF-8 password,
// so every scrambled byte, zero included, must survive the store.
TEST_F(CameraStore, ScrambledPasswordsRoundTripByteForByte) {
    // Builds valid UTF-8 around the byte b, since the password passes through a text control. 0xE0
    // and 0xF0 need a second byte of at least 0xA0 and 0x90, as lower ones would make an overlong
    // form. An empty result means that b cannot occur in UTF-8 and the caller skips it.
    auto withByteAt = [](unsigned b, size_t pos) -> std::string {
        std::string seq;
        size_t offset = 0;  // where b sits in seq
        if (b < 0x80)
            seq = std::string(1, static_cast<char>(b));
        else if (b < 0xC0)
            seq = {'\xC2', static_cast<char>(b)}, offset = 1;
        else if (b < 0xC2)
            return {};  // never in UTF-8 text
        else if (b < 0xE0)
            seq = {static_cast<char>(b), '\x80'};
        else if (b == 0xE0)
            seq = {'\xE0', '\xA0', '\x80'};
        else if (b < 0xF0)
            seq = {static_cast<char>(b), '\x80', '\x80'};
        else if (b == 0xF0)
            seq = {'\xF0', '\x90', '\x80', '\x80'};
        else if (b <= 0xF4)
            seq = {static_cast<char>(b), '\x80', '\x80', '\x80'};
        else
            return {};  // never in UTF-8 text
        // Pads with 'a' until b stands at an index that leaves pos when divided by 4. For b = 0x80
        // and pos = 0 the offset is 1, so (0 + 4 - 1) % 4 = 3 letters go in front, 0xC2 lands at
        // index 3 and 0x80 at index 4.
        std::string text((pos + 4 - offset % 4) % 4, 'a');
        return text + seq + "z";
    };
    int checked = 0;
    for (unsigned b = 1; b < 256; ++b) {
        for (size_t pos = 0; pos < 4; ++pos) {
            const std::string plain = withByteAt(b, pos);
            if (plain.empty()) continue;
            F().EditSMSPass->SetText(plain);
            F().EditFTPPassword->SetText(plain);
            ASSERT_EQ(WriteCameraSettings(kCam), 0);
            // Compares raw bytes, because a scrambled password need not be valid UTF-8 and may
            // contain a zero byte.
            ASSERT_EQ(
                Stored<std::string>(CameraKeyPath(kCam),
                                    [](Registry& r) { return r.ReadStringBytes("SMS Pass"); }),
                Scramble(plain))
                << b << " at " << pos;
            // Empties the controls so that the text found after the read can only have come from
            // the registry.
            F().EditSMSPass->clear();
            F().EditFTPPassword->clear();
            ASSERT_EQ(Read(), 0);
            ASSERT_EQ(F().EditSMSPass->Text(), plain) << b << " at " << pos;
            ASSERT_EQ(Rec().FtpPassword, plain);
            ++checked;
        }
    }
    // Guards against the skip above swallowing cases: of the 255 byte values 13 cannot occur in
    // UTF-8, which leaves 242 * 4 = 968 checks.
    EXPECT_GT(checked, 900);
}

TEST_F(CameraStore, PasswordsAreReadUnscrambledAndEmptyStaysEmpty) {
    SeedCamera(kCam, [](Registry& r) {
        r.WriteString("SMS Pass", Scramble("abc"));
        // An empty password is stored as it is, without scrambling, and must read back as empty.
        r.WriteString("SMTP password", "");
    });
    ASSERT_EQ(Read(), 0);
    EXPECT_EQ(F().EditSMSPass->Text(), "abc");
    EXPECT_EQ(Rec().SmsPassword, "abc");
    EXPECT_EQ(F().EditSMTPPassword->Text(), "");
    EXPECT_EQ(F().EditSMSPass->echoMode(), QLineEdit::Password);
}

TEST_F(CameraStore, AFailingScramblerStopsTheReadAndTheSave) {
    SeedCamera(kCam, [](Registry& r) { r.WriteString("SMTP host", "smtp.example.org"); });
    F().EditSMTPHost->setText("before");
    // Replaces the scrambler with one that fails every time, so the read and the save both stop at
    // a password and return -1.
    Services().scramble = [](std::string&, int) { return -1; };
    EXPECT_EQ(Read(), -1);
    EXPECT_EQ(F().EditSMTPHost->text(), "before");  // after "SMS Pass": not reached
    EXPECT_EQ(WriteCameraSettings(kCam), -1);
    EXPECT_NE(LogText().find(" Blad zapisu ustawien kamery 3"), std::string::npos);
}

// The camera name is read before the rate, so it reaches the record although the read fails: a
// failed read is not rolled back. The rate is refused even though its text looks like a number,
// because the kind of the stored value must match.
TEST_F(CameraStore, AWrongKindStopsTheRead) {
    SeedCamera(kCam, [](Registry& r) {
        r.WriteString("NazwaKam", "Brama");
        r.WriteString("System Fps", "25");
    });
    EXPECT_EQ(Read(), -1);
    EXPECT_EQ(Rec().CameraName, "Brama");
    // The log names the value, its key and the fault.
    const std::string log = LogText();
    EXPECT_NE(log.find("Blad odczytu ustawien - value \"System Fps\" of "), std::string::npos)
        << log;
    EXPECT_NE(log.find("Kamera " + std::to_string(kCam + 1)), std::string::npos) << log;
    EXPECT_NE(log.find("not an integer"), std::string::npos) << log;
}

// The length limits stop typing only: a longer stored name survives.
TEST_F(CameraStore, LengthLimitsApplyToTypingOnly) {
    const std::string longName(30, 'k');
    SeedCamera(kCam, [&](Registry& r) { r.WriteString("NazwaKam", longName); });
    ASSERT_EQ(Read(), 0);
    EXPECT_EQ(Rec().CameraName, longName);
    ASSERT_EQ(WriteCameraSettings(kCam), 0);
    EXPECT_EQ(Stored<std::string>(CameraKeyPath(kCam),
                                  [](Registry& r) { return r.ReadString("NazwaKam"); }),
              longName);
    // The limit is 20 characters. Typing into the 30 already there adds nothing, deleting still
    // works and leaves 29, and of the 26 letters typed into the empty control the first 20 stay.
    TypeText(F().EditNazwaKam, "x");
    EXPECT_EQ(F().EditNazwaKam->text().size(), 30);
    TypeKey(F().EditNazwaKam, Qt::Key_Backspace);
    EXPECT_EQ(F().EditNazwaKam->text().size(), 29);
    F().EditNazwaKam->clear();
    TypeText(F().EditNazwaKam, "abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(F().EditNazwaKam->text(), "abcdefghijklmnopqrst");
}

TEST_F(CameraStore, SaveHandsTheAccountsToTheSenderChannels) {
    F().CheckBoxEmail->SetChecked(true);
    F().EditSMTPHost->setText("smtp.example.org");
    F().SpinEditSMTPPort->SetValue(587);
    F().EditSMTPUser->setText("jan");
    F().EditSMTPPassword->setText("tajne");
    F().CheckBoxSMTPAutent->SetChecked(true);
    F().CheckBoxFTP->SetChecked(true);
    // The account handed over for clips comes from the AVI controls, not from the FTP controls
    // used for pictures.
    F().EditFTPHostAVI->setText("ftp.example.org");
    F().EditFTPUserAVI->setText("kam");
    F().EditFTPPasswordAVI->setText("haslo");
    F().SpinEditFTPPortAVI->SetValue(2121);
    ASSERT_EQ(WriteCameraSettings(kCam), 0);
    ASSERT_EQ(cams_.email.size(), 1u);
    EXPECT_EQ(cams_.email[0].host, "smtp.example.org");
    EXPECT_EQ(cams_.email[0].port, 587);
    EXPECT_EQ(cams_.email[0].password, "tajne");
    EXPECT_TRUE(cams_.email[0].auth);
    ASSERT_EQ(cams_.clips.size(), 1u);
    EXPECT_EQ(cams_.clips[0].user, "kam");
    EXPECT_EQ(cams_.clips[0].password, "haslo");
    EXPECT_EQ(cams_.clips[0].port, 2121);

    // Off: the channels keep what they had.
    F().CheckBoxEmail->SetChecked(false);
    F().CheckBoxFTP->SetChecked(false);
    ASSERT_EQ(WriteCameraSettings(kCam), 0);
    EXPECT_EQ(cams_.email.size(), 1u);
    EXPECT_EQ(cams_.clips.size(), 1u);
}

TEST_F(CameraStore, PortsOutsideTheTcpRangeAreRefusedWithALogLine) {
    F().CheckBoxEmail->SetChecked(true);
    F().CheckBoxFTP->SetChecked(true);
    // Both values lie outside 1..65535. Narrowed to 16 bits, 70000 would turn into 4464, a port
    // that looks valid, so the range has to be checked on the full number.
    F().SpinEditSMTPPort->SetValue(70000);
    F().SpinEditFTPPortAVI->SetValue(0);
    // A bad port does not fail the save: it returns 0 and the settings are stored, but the account
    // is not handed to its channel.
    ASSERT_EQ(WriteCameraSettings(kCam), 0);
    EXPECT_TRUE(cams_.email.empty());
    EXPECT_TRUE(cams_.clips.empty());
    EXPECT_EQ(CameraInt(kCam, "SMTP port"), 70000);  // stored as typed, never narrowed
    const std::string log = LogText();
    EXPECT_NE(log.find(" Kam3 Niepoprawny port SMTP: 70000"), std::string::npos);
    EXPECT_NE(log.find(" Kam3 Niepoprawny port FTP (AVI): 0"), std::string::npos);
}

TEST_F(CameraStore, ReadCameraDeviceGivesTheDeviceOfActiveCamerasOnly) {
    SeedCamera(0, [](Registry& r) {
        r.WriteBool("Active", true);
        r.WriteInteger("Device", 2);
    });
    SeedCamera(1, [](Registry& r) {
        r.WriteBool("Active", false);
        // A device is stored for the inactive camera too, so the -1 expected below comes from
        // "Active" and not from a missing device.
        r.WriteInteger("Device", 1);
    });
    EXPECT_EQ(ReadCameraDevice(0), 2);
    EXPECT_EQ(ReadCameraDevice(1), -1);
    EXPECT_EQ(ReadCameraDevice(5), -1);
    EXPECT_FALSE(CameraBool(5, "Active"));  // the missing key got its default
    // A value of the wrong kind gives -1, the same answer as for an inactive camera.
    SeedCamera(3, [](Registry& r) { r.WriteString("Active", "yes"); });
    EXPECT_EQ(ReadCameraDevice(3), -1);
}

TEST_F(CameraStore, SaveFillsTheRecord) {
    F().CheckBoxActive->SetChecked(true);
    F().EditNazwaKam->setText("Brama");
    F().SpinEditFps->SetValue(4);
    F().RadioGroupZapis->SetItemIndex(2);
    F().SpinEditFPSwr->SetValue(8);
    F().RadioGroupDR->SetItemIndex(5);
    F().EditPowiadTekst->setText("Ruch przy bramie");
    F().CheckBoxGlos->SetChecked(true);
    // Item 1 makes the number below seconds per picture, so 4 becomes a rate of 0.25 and an
    // interval of 4000 ms.
    F().RadioGroupFpsFtpWAP->SetItemIndex(1);
    F().SpinEditFPSftp_WAP->SetValue(4);
    // No read follows, so the record checked below was filled by the save itself. The recording
    // interval is 1000 / 8 = 125 ms, without the 200 ms floor that holds for detection.
    ASSERT_EQ(WriteCameraSettings(kCam), 0);
    EXPECT_TRUE(Rec().Active);
    EXPECT_EQ(Rec().CameraName, "Brama");
    EXPECT_EQ(Rec().SystemFps, 4);
    EXPECT_EQ(cams_.detectionInterval[kCam], 250);
    EXPECT_EQ(Rec().RecordMode, 2);
    EXPECT_EQ(Rec().RecordInterval, 125);
    EXPECT_TRUE(Rec().DREnabled);
    EXPECT_EQ(cams_.sensitivity[kCam], 5);
    EXPECT_EQ(Rec().AlarmText, "Ruch przy bramie");
    EXPECT_TRUE(Rec().VoiceOn);
    EXPECT_EQ(Rec().WAPFps, 0.25);
    EXPECT_EQ(Rec().WAPInterval, 4000);
    EXPECT_EQ(CameraInt(kCam, "DR-czułość"), 5);
}

}  // namespace
}  // namespace wk::test
