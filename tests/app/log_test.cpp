#include "app/core/log.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QLocale>
#include <algorithm>
#include <map>
#include <set>
#include <thread>

#include "app/core/globals.h"
#include "platform/settings/registry.h"
#include "platform/sync/clock.h"
#include "tests/platform/test_helpers.h"
#include "tests/support/temp_dir.h"

namespace wk {
namespace {

using std::chrono::milliseconds;
using Log = test::ExeDirFixture;

// Splits at CR LF and drops the separators. A bare line feed stays inside its line.
std::vector<std::string> Lines(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(bytes.substr(start, end - start));
    // start stands just past the last CR LF, so it equals the size only when nothing follows:
    // "a\r\nb" leaves start at 3 with a size of 4. EXPECT is needed because ASSERT cannot be used
    // in a function that returns a value.
    EXPECT_EQ(start, bytes.size()) << "the file ends with a whole line";
    return lines;
}

TEST_F(Log, LinesEndInCrLfAndPolishTextsAreWindows1250) {
    ASSERT_FALSE(std::filesystem::exists(LogFileName));
    WriteLog(" --- Zamknięcie --- ");
    WriteLog("Zażółć gęślą jaźń, søt");
    WriteLog("");
    // The literal is split after \xEA because a hex escape takes in every hex digit that follows,
    // and the c of "cie" is one. Windows-1250 has no ø, hence the question mark.
    EXPECT_EQ(test::ReadFileBytes(LogFileName),
              " --- Zamkni\xEA"
              "cie --- \r\n"
              "Za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9 ja\x9F\xF1, s?t\r\n"
              "\r\n");
}

// Whatever a line is built from (a stored value, a server's reply), it is
// one line in the file: its control characters are written escaped.
TEST_F(Log, ControlCharactersInALineAreEscapedSoNoLineIsForged) {
    WriteLog(" Email adres - a@b.test\r\n1 Jan 2027 00:00:00 --- Zamknięcie --- ");
    const char withNul[] = " x\tgot \x1b[2J\x7f and a NUL \0 here";
    WriteLog(std::string_view(withNul, sizeof withNul - 1));
    WriteLog(" C:\\Program Files\\Wyrla Kamera\\");  // backslashes stay as they are
    EXPECT_EQ(test::ReadFileBytes(LogFileName),
              " Email adres - a@b.test\\r\\n1 Jan 2027 00:00:00 --- Zamkni\xEA"
              "cie --- \r\n"
              " x\\tgot \\x1b[2J\\x7f and a NUL \\x00 here\r\n"
              " C:\\Program Files\\Wyrla Kamera\\\r\n");
}

TEST_F(Log, AFileLargerThanTheLimitIsStartedAgain) {
    struct Case {
        uintmax_t size;
        bool restarted;
    };
    // Only a file above 1000000 bytes is started again: 1000001 leaves the 6 bytes of "next" and
    // its CR LF, while 1000000 grows to 1000006.
    for (const Case c : {Case{1000001, true}, Case{1000000, false}, Case{0, false}}) {
        test::WriteFileBytes(LogFileName, "");
        // resize_file needs an existing file, so an empty one is written first.
        std::filesystem::resize_file(LogFileName, c.size);
        WriteLog("next");
        const auto size = std::filesystem::file_size(LogFileName);
        EXPECT_EQ(size, c.restarted ? 6 : c.size + 6) << c.size;
    }
}

TEST_F(Log, EightThreadsWriteWholeLinesAndNoneIsLost) {
    constexpr int kThreads = 8, kLines = 400;
    // Far above what 3200 lines can reach, so a restarted file cannot be the reason for a missing
    // line.
    LogMaxSize = int64_t{1} << 40;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i)
                WriteLog("T" + std::to_string(t) + " L" + std::to_string(i) + " zażółć " +
                         std::string(i % 50, 'x'));
        });
    for (auto& th : threads) th.join();
    const auto lines = Lines(test::ReadFileBytes(LogFileName));
    ASSERT_EQ(lines.size(), size_t{kThreads * kLines});
    std::map<int, std::set<int>> seen;
    for (const auto& line : lines) {
        int t = -1, i = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "T%d L%d ", &t, &i), 2) << line;
        const std::string expected = "T" + std::to_string(t) + " L" + std::to_string(i) +
                                     " za\xBF\xF3\xB3\xE6 " + std::string(i % 50, 'x');
        ASSERT_EQ(line, expected);
        // A set ignores repeats. One line written twice and another lost would still make 3200
        // lines, but only 399 numbers for that thread.
        seen[t].insert(i);
    }
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(seen[t].size(), size_t{kLines}) << t;
}

TEST_F(Log, AFileThatCannotBeWrittenLosesTheLineQuietly) {
    LogFileName = (dir_.path() / "missing folder" / "DodadOdizar.log").string();
    EXPECT_NO_THROW(WriteLog("lost"));
    LogFileName.clear();
    EXPECT_NO_THROW(WriteLog("before start-up"));
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "missing folder"));
}

TEST_F(Log, ABrokenSettingsFileIsALogLineWithItsDate) {
    const std::string broken = "[\\Software\\]\n\"x\" integer twelve\n";
    test::WriteFileBytes(SettingsFile(), broken);
    // This is 2024-03-05 12:05:09 UTC. The expected prefix is made from the same clock, so it
    // holds in whatever locale and zone the test runs.
    FakeClock fake(0, std::chrono::system_clock::time_point(std::chrono::seconds(1709640309)));
    SetCurrentClock(&fake);
    Registry reg;
    EXPECT_FALSE(reg.OpenKey(RegKeyPath, true));
    SetCurrentClock(nullptr);
    const std::string log = test::ReadFileBytes(LogFileName);
    // rfind from position 0 can match only at the very start, which makes this a prefix test.
    EXPECT_EQ(log.rfind(DateTimeToStr(fake.Now()) + " Blad pliku ustawien ", 0), 0u) << log;
    EXPECT_NE(log.find("line 2"), std::string::npos) << log;
    EXPECT_EQ(test::ReadFileBytes(SettingsFile()), broken);
}

class TimeTexts : public ::testing::Test {
  protected:
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
    // Builds an instant from UTC fields, so it does not depend on the machine's own zone.
    static std::chrono::system_clock::time_point At(int y, int mo, int d, int h, int mi, int s,
                                                    int ms) {
        const QDateTime utc(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
        return std::chrono::system_clock::time_point(milliseconds(utc.toMSecsSinceEpoch()));
    }
    test::ScopedEnv tz_{"TZ", "UTC"};
};

TEST_F(TimeTexts, ShortDateAndLongTimeOfTheLocale) {
    struct Case {
        QLocale locale;
        std::chrono::system_clock::time_point t;
        const char* dateTime;
        const char* timeMs;
        const char* dateTimeMs;
    };
    const QLocale pl(QLocale::Polish, QLocale::Poland), us(QLocale::English, QLocale::UnitedStates);
    // At exactly midnight the text without milliseconds drops the time, and one millisecond later
    // it is back as 00:00:00. Milliseconds are padded to three digits and follow the whole time
    // text, so 70 comes after the PM as :070.
    const Case cases[] = {
        {pl, At(2024, 3, 5, 12, 5, 9, 7), "5.03.2024 12:05:09", "12:05:09:007",
         "5.03.2024 12:05:09:007"},
        {pl, At(2024, 3, 5, 0, 0, 0, 0), "5.03.2024", "00:00:00:000", "5.03.2024 00:00:00:000"},
        {pl, At(2024, 3, 5, 0, 0, 0, 1), "5.03.2024 00:00:00", "00:00:00:001",
         "5.03.2024 00:00:00:001"},
        {pl, At(2024, 12, 31, 23, 59, 59, 999), "31.12.2024 23:59:59", "23:59:59:999",
         "31.12.2024 23:59:59:999"},
        {us, At(2024, 3, 5, 13, 5, 9, 70), "3/5/24 1:05:09 PM", "1:05:09 PM:070",
         "3/5/24 1:05:09 PM:070"},
    };
    for (const auto& c : cases) {
        QLocale::setDefault(c.locale);
        EXPECT_EQ(DateTimeToStr(c.t), c.dateTime);
        EXPECT_EQ(TimeToStrMs(c.t), c.timeMs);
        EXPECT_EQ(DateTimeToStrMs(c.t), c.dateTimeMs);
    }
}

TEST_F(TimeTexts, LocalTimeAndTheCurrentClock) {
    QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
    {
        // In POSIX notation CET-1 is one hour east of UTC, so 23:00 UTC is already 00:00 on 6
        // March.
        test::ScopedEnv cet("TZ", "CET-1");
        tzset();
        EXPECT_EQ(DateTimeToStr(At(2024, 3, 5, 23, 0, 0, 0)), "6.03.2024");  // local midnight
    }
    // The C library reads TZ again on tzset, so it is called once more when the block has put UTC
    // back.
    tzset();
    FakeClock fake(0, At(2024, 3, 5, 12, 5, 9, 7));
    SetCurrentClock(&fake);
    EXPECT_EQ(NowText(), "5.03.2024 12:05:09");
    SetCurrentClock(nullptr);
}

}  // namespace
}  // namespace wk
