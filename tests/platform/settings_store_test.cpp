/*
 * Checks the registry-like store through its public calls: which bytes, numbers and kinds survive,
 * how names compare, and how several users of one file combine. Writes are staged in a Registry
 * and reach the file on CloseKey, on opening another key or on destruction. Most tests therefore
 * write, commit and then open the key again, so that values come from the file and not from staged
 * data.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <bit>
#include <functional>
#include <thread>

#include "platform/settings/registry.h"
#include "tests/platform/settings_fixture.h"
#include "tests/platform/test_helpers.h"
#include "tests/support/temp_dir.h"

namespace wk {
namespace {

const std::string kKey = "\\Software\\Wyrla Kamera\\";
const std::string kCamera = "\\Software\\Wyrla Kamera\\Kamera 1\\";

using test::SettingsStoreTest;

TEST_F(SettingsStoreTest, StringsKeepEveryByteAndReadStringStopsAtTheFirstZero) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    // Zero is left out as well: the loop starts at 1. The name thus holds 254 different bytes,
    // many of them not valid UTF-8.
    std::string keyName;  // every byte but the separator
    for (int b = 1; b < 256; ++b)
        if (b != '\\') keyName += static_cast<char>(b);
    const std::string key = kKey + keyName + "\\";
    {
        Registry reg;
        ASSERT_TRUE(reg.OpenKey(key, true));
        reg.WriteString("all", all);
        // A value name may contain the backslash that a key name may not, so only the zero byte is
        // cut off here.
        reg.WriteString(all.substr(1), "name of every byte");
        reg.WriteExpandString("expand", all);
        reg.WriteBinary("binary", all);
        reg.CloseKey();
    }
    Registry reg;
    ASSERT_TRUE(reg.OpenKey(key, false));
    EXPECT_EQ(reg.ReadStringBytes("all"), all);
    EXPECT_EQ(reg.ReadString("all"), "");  // byte 0 comes first
    EXPECT_EQ(reg.ReadString(all.substr(1)), "name of every byte");
    EXPECT_EQ(reg.ReadStringBytes("expand"), all);
    EXPECT_EQ(reg.ReadBinary("binary"), all);
    EXPECT_EQ(reg.GetKeyNames().size(), 0u);
    EXPECT_TRUE(reg.OpenKey(kKey, false));
    // Listing from the parent shows that the name came back byte for byte as one key, not split or
    // escaped.
    EXPECT_EQ(reg.GetKeyNames(), std::vector<std::string>{keyName});
}

TEST_F(SettingsStoreTest, FloatsKeepTheirExactBits) {
    const uint64_t patterns[] = {
        0x3FB999999999999Aull,  // 0.1
        0x8000000000000000ull,  // -0.0
        0x0000000000000001ull,  // smallest denormal
        0x000FFFFFFFFFFFFFull,  // largest denormal
        0x7FEFFFFFFFFFFFFFull,  // largest finite
        0x7FF0000000000000ull,  // infinity
        0x7FF8000000000001ull,  // quiet NaN with a payload
        0xFFF8DEADBEEF0000ull,  // negative NaN with a payload
        0x7FF0000000000001ull,  // signalling NaN
    };
    {
        Registry reg;
        ASSERT_TRUE(reg.OpenKey(kKey, true));
        // The decimal form of the bits serves as the value's name, which keeps the names distinct
        // even where two doubles would compare equal.
        for (const uint64_t bits : patterns)
            reg.WriteFloat(std::to_string(bits), std::bit_cast<double>(bits));
        reg.CloseKey();
    }
    Registry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, false));
    for (const uint64_t bits : patterns) {
        // Compares bits, not doubles: a NaN is unequal even to itself, and -0.0 equals 0.0, so a
        // comparison of doubles would fail on good values and miss a lost sign.
        EXPECT_EQ(std::bit_cast<uint64_t>(reg.ReadFloat(std::to_string(bits))), bits)
            << std::hex << bits;
        // Floats have no kind of their own; they are stored as binary.
        EXPECT_EQ(reg.GetDataType(std::to_string(bits)), RegKind::Binary);
    }
}

// The registry's read rules: which reads a stored kind accepts.
TEST_F(SettingsStoreTest, ReadsAcceptOnlyTheirKinds) {
    {
        Registry reg;
        ASSERT_TRUE(reg.OpenKey(kKey, true));
        reg.WriteString("text", std::string("ab\0c", 4));
        reg.WriteExpandString("expand", "%HOME%");
        reg.WriteInteger("int", -7);
        reg.WriteInteger("zero", 0);
        reg.WriteBool("bool", true);
        reg.WriteBinary("seven", "1234567");
        reg.WriteFloat("float", 1.5);
        reg.CloseKey();
    }
    Registry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, false));
    EXPECT_EQ(reg.ReadString("text"), "ab");
    EXPECT_EQ(reg.ReadStringBytes("text"), std::string("ab\0c", 4));
    EXPECT_EQ(reg.ReadString("expand"), "%HOME%");
    // A missing string reads as empty, while a missing integer, bool or float throws, as the table
    // below shows.
    EXPECT_EQ(reg.ReadString("missing"), "");
    EXPECT_EQ(reg.ReadInteger("int"), -7);
    // A bool is read from an integer, and any value other than zero counts as true, here -7.
    EXPECT_TRUE(reg.ReadBool("int"));
    EXPECT_FALSE(reg.ReadBool("zero"));
    EXPECT_TRUE(reg.ReadBool("bool"));
    EXPECT_EQ(reg.ReadFloat("float"), 1.5);

    struct Bad {
        const char* name;
        std::function<void()> read;
    };
    // Seven bytes are one short of a double, so the size is checked as well as the kind. The
    // lambdas delay each read until it runs inside EXPECT_THROW.
    const Bad bad[] = {
        {"string of an integer", [&] { reg.ReadString("int"); }},
        {"string of binary", [&] { reg.ReadString("seven"); }},
        {"integer of a string", [&] { reg.ReadInteger("text"); }},
        {"missing integer", [&] { reg.ReadInteger("missing"); }},
        {"missing bool", [&] { reg.ReadBool("missing"); }},
        {"missing float", [&] { reg.ReadFloat("missing"); }},
        {"float of 7 bytes", [&] { reg.ReadFloat("seven"); }},
        {"float of an integer", [&] { reg.ReadFloat("int"); }},
        {"binary of a string", [&] { reg.ReadBinary("text"); }},
    };
    for (const auto& b : bad) EXPECT_THROW(b.read(), RegistryError) << b.name;
}

TEST_F(SettingsStoreTest, AWriteReplacesAValueOfAnyKind) {
    Registry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    reg.WriteInteger("v", 5);
    // The name is already staged as an integer; the later write must replace both its value and
    // its kind, leaving one entry.
    reg.WriteString("v", "five");
    reg.CloseKey();
    ASSERT_TRUE(reg.OpenKey(kKey, false));
    EXPECT_EQ(reg.GetDataType("v"), RegKind::String);
    EXPECT_EQ(reg.ReadString("v"), "five");
    EXPECT_EQ(reg.GetValueNames().size(), 1u);
}

TEST_F(SettingsStoreTest, NamesAndKeysCompareWithoutRegardToCase) {
    {
        Registry reg;
        ASSERT_TRUE(reg.OpenKey(kCamera, true));
        reg.WriteInteger("DR-czułość", 5);
        reg.CloseKey();
    }
    Registry reg;
    // The path also lacks the closing backslash, which makes no difference to the key found.
    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\wyrla kamera\\KAMERA 1", false));
    EXPECT_TRUE(reg.ValueExists("DR-CZUŁOŚĆ"));
    EXPECT_EQ(reg.ReadInteger("Dr-CzUłOśĆ"), 5);
    // Another spelling finds the existing value and changes its number without renaming it or
    // adding a second one.
    reg.WriteInteger("DR-CZUŁOŚĆ", 6);
    EXPECT_FALSE(reg.ValueExists("DR-czulosc"));  // no diacritics is another name
    reg.CloseKey();
    ASSERT_TRUE(reg.OpenKey(kCamera, false));
    EXPECT_EQ(reg.GetValueNames(), std::vector<std::string>{"DR-czułość"});  // first spelling kept
    EXPECT_EQ(reg.ReadInteger("dr-czułość"), 6);
    EXPECT_NE(test::ReadFileBytes(file()).find("[\\Software\\Wyrla Kamera\\Kamera 1\\]"),
              std::string::npos);
}

TEST_F(SettingsStoreTest, KeysOpenCreateListAndDelete) {
    Registry reg;
    EXPECT_FALSE(reg.OpenKey(kCamera, false));
    EXPECT_FALSE(std::filesystem::exists(file())) << "opening without creating writes nothing";
    ASSERT_TRUE(reg.OpenKey(kCamera, true));
    ASSERT_TRUE(reg.OpenKey("\\Software\\Wyrla Kamera\\Kamera 2\\", true));
    reg.WriteInteger("x", 1);
    ASSERT_TRUE(reg.OpenKey(kKey, false));  // commits what the previous key staged
    EXPECT_EQ(reg.GetKeyNames(), (std::vector<std::string>{"Kamera 1", "Kamera 2"}));
    ASSERT_TRUE(reg.OpenKey("Kamera 2", false));  // relative to the open key
    // The path is reported in full and with a closing backslash, although the key was opened by a
    // bare relative name.
    EXPECT_EQ(reg.CurrentPath(), "\\Software\\Wyrla Kamera\\Kamera 2\\");
    EXPECT_EQ(reg.ReadInteger("x"), 1);
    reg.CloseKey();

    EXPECT_TRUE(reg.KeyExists("\\Software\\"));
    // The root cannot be deleted.
    EXPECT_FALSE(reg.DeleteKey("\\"));
    EXPECT_TRUE(reg.DeleteKey("\\Software\\Wyrla Kamera\\"));
    // The first delete is not yet committed, but this Registry already sees the key as gone and
    // returns false.
    EXPECT_FALSE(reg.DeleteKey("\\Software\\Wyrla Kamera\\"));
    reg.CloseKey();
    // Deleting a key takes its subkeys with it and leaves the parent in place.
    EXPECT_FALSE(reg.KeyExists(kCamera));
    EXPECT_FALSE(reg.KeyExists(kKey));
    EXPECT_TRUE(reg.KeyExists("\\Software\\"));
}

// Two Registry objects hold the same key open with overlapping changes. Each reads the file as it
// was when opened plus its own staged writes, and a commit applies just those writes to the file's
// present content.
TEST_F(SettingsStoreTest, ReadsSeeTheOpenedFileAndCommitsMergeOthersChanges) {
    Registry a;
    ASSERT_TRUE(a.OpenKey(kKey, true));
    a.WriteInteger("a", 1);
    a.WriteInteger("both", 1);
    {
        Registry b;
        ASSERT_TRUE(b.OpenKey(kKey, true));
        b.WriteInteger("b", 2);
        b.WriteInteger("both", 2);
        b.CloseKey();
    }
    // The other commit is already on disk, yet this object still shows its own view.
    EXPECT_FALSE(a.ValueExists("b"));
    EXPECT_EQ(a.ReadInteger("both"), 1);
    a.CloseKey();  // its changes go on top of b's
    Registry c;
    ASSERT_TRUE(c.OpenKey(kKey, false));
    EXPECT_EQ(c.ReadInteger("a"), 1);
    EXPECT_EQ(c.ReadInteger("b"), 2);
    // For a value that both wrote, the later commit wins: b stored 2 first, then a stored 1.
    EXPECT_EQ(c.ReadInteger("both"), 1);
}

// Each thread opens, writes one value of its own name and commits, 80 times in all. If a commit
// wrote back an old reading of the file, another thread's value would vanish and the count would
// fall short.
TEST_F(SettingsStoreTest, CommitsFromManyThreadsAreAllKept) {
    constexpr int kThreads = 8, kCommits = 10;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kCommits; ++i) {
                Registry reg;
                // A thread that cannot open the key just stops; its missing values then fail the
                // count at the end.
                if (!reg.OpenKey(kKey, true)) return;
                reg.WriteInteger("t" + std::to_string(t) + "-" + std::to_string(i), i);
                reg.CloseKey();
            }
        });
    for (auto& th : threads) th.join();
    Registry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, false));
    EXPECT_EQ(reg.GetValueNames().size(), size_t{kThreads * kCommits});
}

TEST_F(SettingsStoreTest, FileAndLockHaveMode0600WhateverTheUmask) {
    // With a umask of 0 nothing is taken from the requested mode, so 0600 has to come from the
    // store itself. The umask belongs to the whole process, so it is put back after the commit at
    // the end of the block.
    const mode_t old = ::umask(0);
    {
        Registry reg;
        ASSERT_TRUE(reg.OpenKey(kKey, true));
        reg.WriteString("P", "secret");
    }
    ::umask(old);
    for (const auto& p : {file(), std::filesystem::path(file().string() + ".lock")}) {
        struct stat st {};
        // Asserting that stat works also shows that the lock file stays behind after the commit.
        ASSERT_EQ(::stat(p.c_str(), &st), 0) << p;
        // The mask takes in the set-user, set-group and sticky bits, so those must be clear too.
        EXPECT_EQ(st.st_mode & 07777, 0600u) << p;
    }
}

TEST_F(SettingsStoreTest, TheDefaultFileIsBesideTheProgramUnlessTheEnvironmentSaysOtherwise) {
    // Removes the path that SetUp installed; otherwise it would hide both the default and the
    // environment variable.
    SetSettingsFile({});
    {
        test::ScopedEnv env("WK_SETTINGS_FILE", std::nullopt);
        EXPECT_EQ(SettingsFile().filename(), "Rejestr.wk");
        // /proc/self/exe links to the running program, so the expected folder does not depend on
        // the working directory.
        EXPECT_EQ(SettingsFile().parent_path(),
                  std::filesystem::read_symlink("/proc/self/exe").parent_path());
    }
    test::ScopedEnv env("WK_SETTINGS_FILE", "/elsewhere/settings.wk");
    EXPECT_EQ(SettingsFile(), "/elsewhere/settings.wk");
    // The variable is still set here, so this shows that a path set in code goes before the
    // environment.
    SetSettingsFile(file());
    EXPECT_EQ(SettingsFile(), file());
}

}  // namespace
}  // namespace wk
