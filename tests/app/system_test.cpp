/*
 * Checks the system helpers: character codes, scrambling, file names and sizes, local addresses,
 * autostart, the single running copy, image scaling and the program's locks. Functions that need
 * files, settings or the log are tested in SystemFiles, which works in a temporary folder, and the
 * others in plain tests. What depends on a process or thread boundary crosses a real one: the
 * address test builds its network in a child, and the lock test tries each lock from a second
 * thread. Failure shows in different ways, as a ConvertError, a negative number or a null image.
 */
#include "app/core/system.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>

#include <QColor>
#include <future>
#include <mutex>
#include <thread>

#include "app/core/globals.h"
#include "app/core/locks.h"
#include "platform/settings/registry.h"
#include "platform/system/autostart.h"
#include "tests/platform/test_helpers.h"
#include "tests/support/temp_dir.h"

namespace wk {
namespace {

TEST(FourCharacterCodes, ConvertBothWays) {
    struct Case {
        std::string text;
        int32_t value;
    };
    // The first character is the lowest byte: MP43 is 0x3334504D, which is 859066445. Shorter
    // texts leave the upper bytes zero, so A is just 65.
    const Case cases[] = {
        {"MP43", 859066445},
        {"", 0},
        {"A", 65},
        {"DIVX", 0x58564944},
        {std::string("\xFF\xFF\xFF\x7F", 4), 0x7FFFFFFF},
    };
    for (const auto& c : cases) EXPECT_EQ(StrBytesToInt(c.text), c.value) << c.text;
    // The first and last would need the sign bit, as \x80 in fourth place gives 0x80636261, and
    // the middle one has five characters.
    for (const char* bad : {"abc\x80", "MP43X", "\xFF\xFF\xFF\xFF"})
        EXPECT_THROW(StrBytesToInt(bad), ConvertError) << bad;

    // Texts with zero bytes are built with an explicit length, because a plain literal would end
    // at the first zero.
    const Case back[] = {
        {"MP43", 859066445},
        {std::string("3\0", 2), 0x33},  // at least two bytes
        {std::string("\0\0", 2), 0},
        {"\x34\x12", 0x1234},
        {"XVID", StrBytesToInt("XVID")},
        {"\x01\x02\x03\x04", 0x04030201},
        {"\x04\x03\x02\xF1", static_cast<int32_t>(0xF1020304u)},  // negative: all four bytes
    };
    for (const auto& c : back) {
        // Starts filled to show that the old text is replaced and not added to.
        std::string text = "previous";
        IntToStrBytes(c.value, text);
        EXPECT_EQ(text, c.text) << c.value;
    }
}

TEST(SameGUID, ComparesAllSixteenBytes) {
    Guid a, b;
    // Multiples of 17 run from 0 to 255 and give sixteen different bytes.
    for (uint8_t i = 0; i < 16; ++i) a.bytes[i] = b.bytes[i] = static_cast<uint8_t>(i * 17);
    EXPECT_TRUE(SameGUID(a, b));
    // One bit in the last byte is enough, so a comparison that stops early would be noticed.
    b.bytes[15] ^= 1;
    EXPECT_FALSE(SameGUID(a, b));
}

TEST(IsAlphaNumeric, OnlyAsciiLettersAndDigits) {
    struct Case {
        const char* text;
        bool ok;
    };
    // An empty text passes, so a caller that needs at least one character has to check that
    // itself. The lone \xB9 is a negative number where char is signed.
    for (const Case c :
         {Case{"abc123", true}, Case{"ABCxyz09", true}, Case{"", true}, Case{"abc 123", false},
          Case{"ab-c", false}, Case{"zażółć", false}, Case{"\xB9", false}, Case{"a\tb", false}})
        EXPECT_EQ(IsAlphaNumeric(c.text), c.ok) << c.text;
}

TEST(ScrambleString, RoundTripsEveryByteAndRefusesOtherDirections) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    all += all;  // every byte at every key position
    std::string text = all;
    ASSERT_EQ(ScrambleString(text, 1), 0);
    EXPECT_EQ(text.size(), all.size());
    EXPECT_NE(text, all);
    ASSERT_EQ(ScrambleString(text, -1), 0);
    EXPECT_EQ(text, all);

    // A refused direction gives -1 and must leave the text as it was.
    for (const int direction : {2, 0, -2}) {
        text = "abc";
        EXPECT_EQ(ScrambleString(text, direction), -1);
        EXPECT_EQ(text, "abc");
    }
    text.clear();
    EXPECT_EQ(ScrambleString(text, 1), 0);
    EXPECT_EQ(text, "");
}

// Four equal characters put each code at the first four key positions. A zero byte would cut the
// text short wherever it is handled as a C string.
TEST(ScrambleString, AsciiNeverScramblesToZero) {
    for (int c = 1; c < 128; ++c) {
        std::string text(4, static_cast<char>(c));
        ASSERT_EQ(ScrambleString(text, 1), 0);
        EXPECT_EQ(text.find('\0'), std::string::npos) << c;
    }
}

class SystemFiles : public test::ExeDirFixture {};

// All 256 byte values, zero included, must come back unchanged, so the store may neither re-encode
// the scrambled text nor stop at a zero. The first Registry is gone before the second opens, so
// the value does not come from the object that wrote it.
TEST_F(SystemFiles, AScrambledSecretSurvivesTheSettingsStore) {
    std::string secret;
    for (int b = 0; b < 256; ++b) secret += static_cast<char>(b);
    std::string stored = secret;
    ASSERT_EQ(ScrambleString(stored, 1), 0);
    {
        Registry reg;
        ASSERT_TRUE(reg.OpenKey(RegKeyPath, true));
        reg.WriteString("P", stored);
    }
    Registry reg;
    ASSERT_TRUE(reg.OpenKey(RegKeyPath, false));
    std::string back = reg.ReadStringBytes("P");
    ASSERT_EQ(ScrambleString(back, -1), 0);
    EXPECT_EQ(back, secret);
}

TEST_F(SystemFiles, GetFileSize64) {
    const auto file = dir_.path() / "f";
    // A missing file gives 0, the same as an empty one, so the result cannot tell them apart.
    EXPECT_EQ(GetFileSize64(file.string()), 0);
    test::WriteFileBytes(file, "12345");
    EXPECT_EQ(GetFileSize64(file.string()), 5);
    std::filesystem::resize_file(file, int64_t{3} << 30);  // sparse; past the 2 GiB of 32 bits
    EXPECT_EQ(GetFileSize64(file.string()), int64_t{3} << 30);
    // -2 is the answer for a folder, and below for a path that leads through a regular file.
    EXPECT_EQ(GetFileSize64(dir_.str()), -2);
    EXPECT_EQ(GetFileSize64((file / "below a file").string()), -2);
}

TEST(FileNames, RemoveFileExtAndExtractExtNoDot) {
    struct Case {
        const char* name;
        const char* without;
        const char* ext;
    };
    // Only the last dot counts. A name without one keeps its whole text and has an empty
    // extension, while .wk is all extension.
    const Case cases[] = {
        {"obraz1.jpg", "obraz1", "jpg"},
        {"a.b.c", "a.b", "c"},
        {"abc", "abc", ""},
        {"abc.", "abc", ""},
        {"", "", ""},
        {".wk", "", "wk"},
    };
    for (const auto& c : cases) {
        std::string a = c.name, b = c.name;
        EXPECT_EQ(RemoveFileExt(a), 0);
        EXPECT_EQ(a, c.without) << c.name;
        EXPECT_EQ(ExtractExtNoDot(b), 0);
        EXPECT_EQ(b, c.ext) << c.name;
    }
}

// A private network namespace with known addresses; nothing leaves it.
// Addresses of interfaces that are down, and loopback, are not listed.
TEST(GetLocalIPList, EachAddressOfAnUpInterfaceIsFollowedByTheSeparator) {
    if (!test::HaveProgram("ip")) GTEST_SKIP() << "ip (iproute2) is not installed";
    // unshare changes the network of the process that calls it, so it runs in a child and the test
    // process keeps its own.
    test::ChildProcess child([](int fd) {
        // Both steps need rights that a machine may not give, so failure of either skips the test.
        // A bridge stands in where the kernel offers no dummy interface.
        if (::unshare(CLONE_NEWNET) != 0 ||
            std::system(
                "ip link set lo up && "
                "{ ip link add wk0 type dummy 2>/dev/null || ip link add wk0 type bridge; } && "
                "{ ip link add wk1 type dummy 2>/dev/null || ip link add wk1 type bridge; } && "
                "ip link set wk0 up && ip addr add 10.77.0.5/24 dev wk0 && "
                "ip addr add 192.168.77.9/24 dev wk0 && ip addr add 10.88.0.1/24 dev wk1") != 0) {
            test::ChildProcess::Say(fd, "skip");
            return;
        }
        std::string blank = "old", semicolon;
        GetLocalIPList(' ', blank);
        GetLocalIPList(';', semicolon);
        test::ChildProcess::Say(fd, blank + "|" + semicolon);
    });
    const std::string line = child.ReadLine();
    if (line == "skip") GTEST_SKIP() << "no private network namespace here";
    EXPECT_EQ(line, "10.77.0.5 192.168.77.9 |10.77.0.5;192.168.77.9;");
}

TEST_F(SystemFiles, SetAutoStartWritesTheProgramInItsLanguageAndRemovesIt) {
    // Sends the entry to the temporary folder, so the autostart settings of the user running the
    // test stay untouched.
    test::ScopedEnv config("XDG_CONFIG_HOME", (dir_.path() / "config").string());
    EXPECT_EQ(AutoStartArgument(0), "");
    EXPECT_EQ(AutoStartArgument(1), "ang");
    EXPECT_EQ(AutoStartArgument(2), "nor");
    const std::string program = ExeDir + "/Program Files/wyrlakamera";
    ASSERT_EQ(SetAutoStart(true, "DodadOdizar", program, AutoStartArgument(1)), 0);
    const auto entry = dir_.path() / "config" / "autostart" / "DodadOdizar.desktop";
    // The line breaks on both sides make this match a whole line. The path has a blank in it, so
    // it must stand in quotes, with the argument outside them.
    EXPECT_NE(test::ReadFileBytes(entry).find("\nExec=\"" + program + "\" ang\n"),
              std::string::npos);
    ASSERT_EQ(SetAutoStart(true, "DodadOdizar", program, ""), 0);  // replaces
    EXPECT_NE(test::ReadFileBytes(entry).find("\nExec=\"" + program + "\"\n"), std::string::npos);
    EXPECT_EQ(SetAutoStart(false, "DodadOdizar", program, ""), 0);
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_EQ(SetAutoStart(false, "DodadOdizar", program, ""), 0);  // nothing to remove

    test::WriteFileBytes(dir_.path() / "file", "");
    // The parent is a regular file, so the folder for the entry cannot be made.
    test::ScopedEnv blocked("XDG_CONFIG_HOME", (dir_.path() / "file" / "config").string());
    EXPECT_EQ(SetAutoStart(true, "DodadOdizar", program, ""), -1);
    EXPECT_NE(test::ReadFileBytes(LogFileName).find(" Blad wpisu autostartu: "), std::string::npos);
}

TEST_F(SystemFiles, IsAlreadyRunningClaimsTheNameForThisProcess) {
    test::ScopedEnv runtime("XDG_RUNTIME_DIR", dir_.str());
    // The question also claims the name, so the same call gives true the second time, even in the
    // same process.
    EXPECT_FALSE(IsAlreadyRunning("Dodadodizar"));
    EXPECT_TRUE(IsAlreadyRunning("Dodadodizar"));
    test::ChildProcess child(
        [](int fd) { test::ChildProcess::Say(fd, IsAlreadyRunning("Dodadodizar") ? "1" : "0"); });
    EXPECT_EQ(child.ReadLine(), "1");
}

TEST(ScaleBitmap, StretchesIntoTheSizeAndFormatAsked) {
    QImage source(4, 2, QImage::Format_RGB32);
    source.fill(Qt::red);
    for (int y = 0; y < 2; ++y)
        for (int x = 2; x < 4; ++x) source.setPixelColor(x, y, Qt::blue);
    QImage out;
    // Doubling the width turns columns 0 to 3 red and 4 to 7 blue. Columns 3 and 4 meet at the
    // edge and must stay pure, so colours may not be blended.
    EXPECT_EQ(ScaleBitmap(source, out, 8, 3, QImage::Format_RGB888), 0);
    ASSERT_EQ(out.size(), QSize(8, 3));
    EXPECT_EQ(out.format(), QImage::Format_RGB888);
    EXPECT_EQ(out.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(out.pixelColor(3, 2), QColor(Qt::red));
    EXPECT_EQ(out.pixelColor(4, 0), QColor(Qt::blue));
    EXPECT_EQ(out.pixelColor(7, 2), QColor(Qt::blue));

    EXPECT_EQ(ScaleBitmap(source, out, 2, 2, QImage::Format_Indexed8), 0);
    EXPECT_EQ(out.format(), QImage::Format_Indexed8);
    // A null source still gives an image of the size asked for.
    EXPECT_EQ(ScaleBitmap(QImage(), out, 3, 3, QImage::Format_RGB32), 0);
    EXPECT_EQ(out.size(), QSize(3, 3));
    // A zero width gives a null image but the result is still 0, so callers have to look at the
    // image itself.
    EXPECT_EQ(ScaleBitmap(source, out, 0, 3, QImage::Format_RGB32), 0);
    EXPECT_TRUE(out.isNull());

    // Frame threads call it.
    auto scaled = std::async(std::launch::async, [&] {
        QImage o;
        ScaleBitmap(source, o, 640, 480, QImage::Format_RGB32);
        return o.size();
    });
    EXPECT_EQ(scaled.get(), QSize(640, 480));
}

TEST(ProgramLocks, AreReEnteredByTheirHolderAndExcludeOthers) {
    for (std::recursive_mutex* lock :
         {&SysLock, &TrayIconLock, &SysRWLock, &LogLock, &SenderStopLock}) {
        std::lock_guard outer(*lock);
        std::lock_guard inner(*lock);  // a critical section may be entered again
        // The attempt must come from another thread, since the holder of a recursive mutex would
        // get it again. get() waits for the answer while both guards are still held.
        const bool otherGot = std::async(std::launch::async, [lock] {
                                  const bool got = lock->try_lock();
                                  // A mutex may be unlocked only by the thread that took it, so
                                  // this has to happen here.
                                  if (got) lock->unlock();
                                  return got;
                              }).get();
        EXPECT_FALSE(otherGot);
    }
}

}  // namespace
}  // namespace wk
