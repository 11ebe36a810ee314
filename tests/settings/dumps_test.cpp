// The settings dumps in the log, read back from the Windows-1250 file.
#include <gtest/gtest.h>

#include "app/core/log.h"
#include "app/core/system.h"
#include "platform/sync/clock.h"
#include "settings/config_api.h"
#include "tests/settings/settings_fixture.h"

namespace wk::test {
namespace {

// Pins down the text that the settings dumps put in the log, comparing whole lines in order. Each
// test stores settings through the fixture's seed helpers or a save, runs a dump and reads the
// result back with LogLines(). The clock is replaced for the length of a test, because a dump's
// first line carries the current time. It is installed after the base set-up and taken out before
// the base tear-down, while the member it points to still exists. The camera fixture adds a loaded
// camera with four known passwords in its edit fields.
class Dumps : public SettingsTest {
  protected:
    void SetUp() override {
        SettingsTest::SetUp();
        SetCurrentClock(&clock_);
    }
    void TearDown() override {
        SetCurrentClock(nullptr);
        SettingsTest::TearDown();
    }
    // Both the dump and the expected header line take their time from this clock, so they can be
    // compared as exact text.
    FakeClock clock_{0, std::chrono::system_clock::from_time_t(1700000000)};
};

// The lists are compared whole, so an extra, missing or reordered line fails too. AutoUpgrade,
// AutoStart and FourCC are stored by the read but have no line in this dump.
TEST_F(Dumps, GeneralDumpMatchesTheGoldenText) {
    SeedGeneral([](Registry& r) {
        r.WriteInteger("Connect Mode", 3);
        r.WriteString("DialUp", "Połączenie Orange");
        r.WriteInteger("DisConnect delay", 5);
        r.WriteInteger("Mode Comm", 0);
        r.WriteInteger("P2P_Lokal_Port", 8080);
        r.WriteBool("P2P_Forward", true);
        r.WriteString("P2P_Zewn_IP", "83.1.2.3");
        r.WriteInteger("P2P_Zewn_Port", 80);
    });
    ASSERT_EQ(ReadGeneralSettings(), 0);
    LogGeneralConfig();
    const std::vector<std::string> golden = {
        DateTimeToStr(clock_.Now()) + " --- Konfiguracja ogólna",
        " User - jan",
        " IP - 192.168.1.10 10.0.0.2 ",
        " Connect Mode - 3",
        " DialUp - Połączenie Orange",
        " DisConnect delay - 5",
        " Mode Comm - 0",
        " P2P_Lokal_Port - 8080",
        " P2P_Forward - True",
        " P2P_Zewn_IP - 83.1.2.3",
        " P2P_Zewn_Port - 80",
    };
    EXPECT_EQ(LogLines(), golden);
}

TEST_F(Dumps, GeneralDumpWithoutAStoredUserSaysSo) {
    // A failing user lookup does not fail the dump: it still returns 0 and puts an error text
    // where the name would be.
    userResult_ = -2;
    ASSERT_EQ(ReadGeneralSettings(), 0);
    ASSERT_EQ(LogGeneralDump(), 0);
    const auto lines = LogLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], " User - Blad odczytu uzytkownika z rejestru");
}

// There is no read before this dump, because a read would create the key with its defaults. A
// missing key counts as nothing to do, so the result is 0 and not even the header is written.
TEST_F(Dumps, GeneralDumpOfAMissingKeyWritesNothing) {
    EXPECT_EQ(LogGeneralDump(), 0);
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(Dumps, ADamagedKeyStopsTheDumpAtTheMissingValue) {
    ASSERT_EQ(ReadGeneralSettings(), 0);
    // Deleted after the read, which would otherwise put the default back. The other values stay in
    // the key.
    SeedGeneral([](Registry& r) { r.DeleteValue("Mode Comm"); });
    EXPECT_EQ(LogGeneralDump(), -1);
    const auto lines = LogLines();
    // The header, User, IP, Connect Mode, DialUp and DisConnect delay make six lines. They stay in
    // the log although the dump returns -1, and the failure adds no line of its own.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines.back(), " DisConnect delay - 0");
}

class CameraDump : public Dumps {
  protected:
    void SetUpCamera(bool active) {
        SeedSampleCamera(kCam, active);
        ASSERT_EQ(cams_.LoadCameraConfig(kCam), 0);
        // The passwords go in after the load, so that the load cannot replace them and the save
        // takes them from the edit fields.
        for (auto [edit, secret] : {std::pair{F().EditSMSPass, "SmsSecret1"},
                                    std::pair{F().EditSMTPPassword, "SmtpSecret2"},
                                    std::pair{F().EditFTPPassword, "FtpSecret3"},
                                    std::pair{F().EditFTPPasswordAVI, "AviSecret4"}})
            edit->setText(secret);
    }
    // Camera numbers count from 0 in code and from 1 in the log, so index 2 appears as "kamery 3"
    // in the header.
    static constexpr int kCam = 2;
};

TEST_F(CameraDump, MatchesTheGoldenTextAndHoldsNoSecret) {
    SetUpCamera(true);
    ASSERT_EQ(cams_.ApplyCameraConfig(kCam), 0);  // saves, then dumps
    const std::vector<std::string> golden = {
        DateTimeToStr(clock_.Now()) + " --- Konfiguracja kamery 3",
        " Active - True",
        " NazwaKam - Wjazd",
        " Device - Karta TV",
        " Format - YUY2 640X480, 16bity",
        " System Fps - 15",
        " Codec - ",
        " Zapis - 2",
        " Fps - 10",
        " DR-czułość - 4",
        " WWW-zezw - True",
        " WAP-zezw - False",
        " Powiad text - Ruch na podjeździe",
        " Zezw email - True",
        " Zezw SMS - True",
        " Zezw MMS - False",
        " Zezw FTP - False",
        " Zezw beep - False",
        " Zezw glos - False",
        " Email adres - jan@example.org",
        " SMS tel - +48600100200",
        " SMS Bramka - Clickatell - (English, German, Spanish,...)",
        " SMTP host - smtp.example.org",
        " SMTP user - jan.smtp",
        " SMTP Autent - True",
        " SMTP port - 587",
        " FTP host - AVI - avi.example.org",
        " FTP user - AVI - klipy",
        " FTP port - AVI - 2121",
        " FTP kat - AVI - filmy",
    };
    EXPECT_EQ(LogLines(), golden);

    // The search runs over the raw bytes of the whole log file, not over the parsed lines. The
    // searched texts are plain ASCII, which Windows-1250 stores unchanged.
    const std::string raw = ReadFileBytes(LogFileName);
    for (const std::string secret :
         {"SmsSecret1", "SmtpSecret2", "FtpSecret3", "AviSecret4", "APIID31337",
          "strony.example.org", "strony-user", "katalog-stron"}) {
        EXPECT_EQ(raw.find(secret), std::string::npos) << secret;
        // ScrambleString changes its argument in place, so a copy is scrambled and the plain text
        // stays available for the failure message. A password must not reach the log in its
        // scrambled form either.
        std::string scrambled = secret;
        ASSERT_EQ(ScrambleString(scrambled, +1), 0);
        EXPECT_EQ(raw.find(scrambled), std::string::npos) << secret << " scrambled";
    }
}

// A stored value with a line break stays on its own dump line: nothing in
// it can forge a log line of its own.
TEST_F(CameraDump, AStoredValueWithALineBreakForgesNoLogLine) {
    SetUpCamera(true);
    const std::string forged = "1 Jan 2027 00:00:00 --- Zamknięcie --- ";
    SeedCamera(kCam, [&](Registry& r) {
        r.WriteString("Email adres", "jan@example.org\r\n" + forged);
        r.WriteString("FTP host - AVI", "avi.example.org\n" + forged + "\r");
    });
    ASSERT_EQ(LogCameraConfig(kCam), 0);
    const auto lines = LogLines();
    for (const std::string& line : lines) EXPECT_NE(line.rfind("1 Jan 2027", 0), 0u) << line;
    EXPECT_NE(
        std::find(lines.begin(), lines.end(), " Email adres - jan@example.org\\r\\n" + forged),
        lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        " FTP host - AVI - avi.example.org\\n" + forged + "\\r"),
              lines.end());
    EXPECT_EQ(lines.size(), 30u);  // the heading and one line per value
}

TEST_F(CameraDump, AnInactiveCameraWritesNoLineAtAll) {
    SetUpCamera(false);
    ASSERT_EQ(cams_.ApplyCameraConfig(kCam), 0);
    EXPECT_TRUE(LogLines().empty());
    EXPECT_EQ(LogCameraConfig(7), 0);  // no key, no record flag
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(CameraDump, AValueOfTheWrongKindStopsTheDump) {
    SetUpCamera(true);
    // Saves without dumping, unlike ApplyCameraConfig, so the lines counted below come from the
    // one LogCameraConfig call.
    ASSERT_EQ(WriteCameraSettings(kCam), 0);
    // The text "10" looks like a number but is stored as a string, and the dump does not convert
    // it.
    SeedCamera(kCam, [](Registry& r) { r.WriteString("Fps", "10"); });
    EXPECT_EQ(LogCameraConfig(kCam), -1);
    const auto lines = LogLines();
    // The header plus Active, NazwaKam, Device, Format, System Fps, Codec and Zapis make eight
    // lines; Fps would have been the ninth.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines.back(), " Zapis - 2");
}

}  // namespace
}  // namespace wk::test
