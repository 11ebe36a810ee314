// The stored credentials and their readers.
#include "app/core/credentials.h"

#include "app/core/globals.h"
#include "app/core/system.h"
#include "platform/settings/registry.h"
#include "tests/shell/shell_fixture.h"

namespace wk::test {
namespace {

using Credentials = ShellFixture;

// Every row but the first differs from the stored pair in some way and must give -1: another
// letter case, a missing last character, a trailing space, an empty value. The row with "admin "
// shows that input is not trimmed before the comparison.
TEST_F(Credentials, LoginMatchesExactlyAndNeedsAllThreeValues) {
    StoreCredentials("admin", "Secret12");
    struct Case {
        const char* user;
        const char* password;
        int result;
    };
    const Case cases[] = {
        {"admin", "Secret12", 1}, {"Admin", "Secret12", -1},  {"admin", "secret12", -1},
        {"admin", "Secret1", -1}, {"admin ", "Secret12", -1}, {"", "", -1},
        {"admin", "", -1},        {"", "Secret12", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckLogin(c.user, c.password), c.result) << c.user << "/" << c.password;
}

// The pair is the same one that gives 1 in the test above; the nullptr in the third argument is
// the sole difference.
TEST_F(Credentials, AMissingMarkFailsEveryLogin) {
    StoreCredentials("admin", "Secret12", nullptr);
    EXPECT_EQ(CheckLogin("admin", "Secret12"), -1);
}

// Nothing is stored here, so an empty user and password must not match absent values. The user
// string keeps its old text when the read fails.
TEST_F(Credentials, NoProgramKeyIsAFailedReadNotAnEmptySuccess) {
    std::string user = "untouched", password = "untouched";
    EXPECT_EQ(CheckLogin("", ""), -1);
    EXPECT_EQ(ReadStoredUser(user), -2);
    EXPECT_EQ(ReadStoredPassword(password), -2);
    EXPECT_EQ(user, "untouched");
}

TEST_F(Credentials, ReadersGiveTheClearTextOrTheCodeOfWhatIsMissing) {
    StoreCredentials("operator", "Pass99");
    std::string user, password;
    EXPECT_EQ(ReadStoredUser(user), 0);
    EXPECT_EQ(user, "operator");
    EXPECT_EQ(ReadStoredPassword(password), 0);
    EXPECT_EQ(password, "Pass99");

    Registry reg;
    ASSERT_TRUE(reg.OpenKey(RegKeyPath, false));
    // The two damaged values give different codes: -2 for the deleted "P", -1 for "ID" holding an
    // integer. CheckLogin folds both into -1.
    reg.DeleteValue("P");
    reg.WriteInteger("ID", 5);  // a value of the wrong kind is a store error
    reg.CloseKey();
    EXPECT_EQ(ReadStoredPassword(password), -2);
    EXPECT_EQ(ReadStoredUser(user), -1);
    EXPECT_EQ(CheckLogin("operator", "Pass99"), -1);
}

TEST_F(Credentials, ThePasswordIsNeverInTheSettingsFileInClear) {
    StoreCredentials("operator", "Pass99Word");
    const std::string file = ReadFileBytes(dir_.path() / "Rejestr.wk");
    // An empty file would let the search below succeed without proving anything.
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(file.find("Pass99Word"), std::string::npos);

    std::string scrambled = "NewOne7";
    // The text is scrambled in place and stored as it stands; the login with the clear text then
    // proves the round trip.
    ASSERT_EQ(ScrambleString(scrambled, +1), 0);
    EXPECT_EQ(StoreScrambledPassword(scrambled), 0);
    EXPECT_EQ(CheckLogin("operator", "NewOne7"), 1);
    EXPECT_EQ(ReadFileBytes(dir_.path() / "Rejestr.wk").find("NewOne7"), std::string::npos);
}

}  // namespace
}  // namespace wk::test
