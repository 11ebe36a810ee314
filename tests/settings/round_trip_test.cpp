// A save straight after a read stores every value as it was read: nothing
// is lost, moved to another value or changed in kind on the way through the
// controls.
#include <gtest/gtest.h>

#include <variant>

#include "app/core/system.h"
#include "tests/settings/settings_fixture.h"

namespace wk::test {
namespace {

using Stored = std::variant<bool, int32_t, double, std::string>;

// One registry value as a test expects it, always in plain text; the held type decides which
// Registry call writes and reads it.
struct StoredValue {
    const char* name;
    // Initialisers must name the exact type: a bare 4 would be held as int32_t instead of double,
    // and a bare literal may become a bool under older variant rules.
    Stored value;
    // Set for the password rows, whose text goes through ScrambleString on its way to and from the
    // registry.
    bool scrambled = false;
};

// Visits the variant and picks the Write call by the type held. A new alternative in Stored needs
// a branch here and in ReadLike; without one here nothing would be written and no error raised.
void WriteValue(Registry& reg, const StoredValue& v) {
    std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, bool>) reg.WriteBool(v.name, x);
            if constexpr (std::is_same_v<T, int32_t>) reg.WriteInteger(v.name, x);
            if constexpr (std::is_same_v<T, double>) reg.WriteFloat(v.name, x);
            if constexpr (std::is_same_v<T, std::string>) {
                // A copy, because ScrambleString changes its argument in place and the table is
                // const.
                std::string s = x;
                if (v.scrambled) {
                    EXPECT_EQ(ScrambleString(s, +1), 0);
                }
                reg.WriteString(v.name, s);
            }
        },
        v.value);
}

// Reads the value back with the type v holds; the content of v.value is not used, so the caller
// can compare the result with it.
Stored ReadLike(Registry& reg, const StoredValue& v) {
    // The explicit return type is needed because the branches return different types, while
    // std::visit wants the same one for each alternative.
    return std::visit(
        [&](const auto& x) -> Stored {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, bool>) return reg.ReadBool(v.name);
            if constexpr (std::is_same_v<T, int32_t>) return reg.ReadInteger(v.name);
            if constexpr (std::is_same_v<T, double>) return reg.ReadFloat(v.name);
            if constexpr (std::is_same_v<T, std::string>) {
                std::string s = reg.ReadString(v.name);
                if (v.scrambled) {
                    // EXPECT rather than ASSERT, since ASSERT returns without a value and would
                    // not compile in a lambda that returns Stored.
                    EXPECT_EQ(ScrambleString(s, -1), 0);
                }
                return s;
            }
        },
        v.value);
}

class RoundTrip : public SettingsTest {
  protected:
    void ExpectKept(const std::string& key, const std::vector<StoredValue>& values) {
        Registry reg;
        // A failure here leaves only ExpectKept, not the test that called it.
        ASSERT_TRUE(reg.OpenKey(key, false));
        for (const StoredValue& v : values) {
            SCOPED_TRACE(v.name);
            // Variants are equal only if both type and content match, and doubles are compared
            // exactly, so a rate of 0.5 must come back as 0.5. Passwords are compared after
            // unscrambling, not as stored.
            EXPECT_EQ(ReadLike(reg, v), v.value);
        }
    }
};

// None of them is a default, so a value read into the wrong control or
// saved from it shows.
const std::vector<StoredValue> kCameraValues = {
    {"NazwaKam", std::string("Brama")},
    {"System Fps", int32_t{12}},
    {"TVCardCanel", int32_t{40}},
    {"CodecMPEG4", int32_t{1}},
    {"Zapis", int32_t{2}},
    {"Fps", int32_t{3}},
    {"DR-czułość", int32_t{4}},
    {"WWW-zezw", true},
    {"Fps-WWW", 0.5},
    {"WAP-zezw", true},
    {"Fps-WAP", 4.0},
    {"WAP 1.0", true},
    {"WAP 1.2.1", false},
    {"WAP 2.0", true},
    {"WAP 1.2.1-obraz", int32_t{0}},
    {"WAP 2.0-obraz", int32_t{1}},
    {"WAP-x", int32_t{120}},
    {"WAP-y", int32_t{90}},
    {"WWW-public", true},
    {"WAP-public", true},
    {"Powiad text", std::string("Ruch przy bramie")},
    {"Zezw email", true},
    {"Zezw MMS", true},
    {"Zezw beep", true},
    {"Email adres", std::string("jan@example.org")},
    {"SMS tel", std::string("600100200")},
    {"SMS User", std::string("bramka")},
    {"SMS Pass", std::string("tajne1"), true},
    {"SMS API_id", std::string("321")},
    {"MMS tel", std::string("600300400")},
    {"SMTP host", std::string("mail.example.org")},
    {"SMTP user", std::string("jan")},
    {"SMTP password", std::string("tajne2"), true},
    {"SMTP Autent", true},
    {"SMTP port", int32_t{587}},
    {"FTP host - AVI", std::string("klipy.example.org")},
    {"FTP user - AVI", std::string("klipy")},
    {"FTP password - AVI", std::string("tajne3"), true},
    {"FTP port - AVI", int32_t{2121}},
    {"FTP kat - AVI", std::string("klipy/brama")},
    {"FTP host", std::string("www.example.org")},
    {"FTP user", std::string("strony")},
    {"FTP password", std::string("tajne4"), true},
    {"FTP port", int32_t{2100}},
    {"FTP kat", std::string("strony/brama")},
};

// Nothing is edited between load and save, so a difference found afterwards arose on the way
// through the controls.
TEST_F(RoundTrip, ACameraKeepsEveryValueAndItsPublishedPages) {
    constexpr int kCam = 1;
    SeedCamera(kCam, [](Registry& r) {
        for (const StoredValue& v : kCameraValues) WriteValue(r, v);
    });
    ASSERT_EQ(cams_.LoadCameraConfig(kCam), 0);
    ASSERT_EQ(WriteCameraSettings(kCam), 0);
    ExpectKept(CameraKeyPath(kCam), kCameraValues);
    // The table already checks the stored flags; these check the copies in memory, which a save
    // without changes must not clear either.
    EXPECT_TRUE(cams_.records[kCam].WWWPublic);
    EXPECT_TRUE(cams_.records[kCam].WAPPublic);
}

// "DialUp" is left out: its list is filled only when the window shows.
const std::vector<StoredValue> kGeneralValues = {
    {"Connect Mode", int32_t{2}},
    {"DisConnect delay", int32_t{30}},
    {"Mode Comm", int32_t{1}},
    {"P2P_Lokal_Port", int32_t{8080}},
    {"P2P_Forward", true},
    {"P2P_Zewn_IP", std::string("10.0.0.5")},
    {"P2P_Zewn_Port", int32_t{8081}},
    {"AutoUpgrade", true},
    {"AutoStart", true},
    {"FourCC", std::string("DIVX")},
};

TEST_F(RoundTrip, TheGeneralValuesAreKeptAndCountAsNoNetworkChange) {
    SeedGeneral([](Registry& r) {
        for (const StoredValue& v : kGeneralValues) WriteValue(r, v);
    });
    ASSERT_EQ(ReadGeneralSettings(), 0);
    // The read must fill these globals as well as the controls, so they are checked before the
    // save can touch them.
    EXPECT_EQ(CfgFourCC, "DIVX");
    EXPECT_EQ(CfgModeComm, 1);
    // Zero is the result for no network change. EXPECT lets the stored values still be compared if
    // it differs.
    EXPECT_EQ(WriteGeneralSettings(), 0);
    ExpectKept(RegKeyPath, kGeneralValues);
}

}  // namespace
}  // namespace wk::test
