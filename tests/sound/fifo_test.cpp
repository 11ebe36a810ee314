/*
 * Checks the frame buffer that holds recent camera frames: adding, sliding, clearing, and its
 * behaviour when memory runs out. Most cases come from a table of steps, where a one-letter tag
 * stands for a whole frame and the helpers derive its bytes, key flag, time and tick from the
 * letter. After the steps the remaining items are turned back into tags and compared with the
 * table, together with the log. The last test runs the window that is bounded by time instead of
 * by count.
 */
#include "camera/fifo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "app/core/globals.h"
#include "app/core/log.h"
#include "tests/support/temp_dir.h"

namespace wk {
namespace {

using Time = std::chrono::system_clock::time_point;

// The frame a tag stands for: its own size, bytes, key flag, times.
std::string FrameBytes(char tag) {
    return std::string(static_cast<size_t>(3 + (tag - 'A')), tag);
}
Time FrameTime(char tag) {
    return Time(std::chrono::seconds(1700000000 + tag));
}
// Worked from the character code: A is 65, so its tick is 2600 and its key flag is set, while B
// has 2640 and no flag.
uint32_t FrameTick(char tag) {
    return static_cast<uint32_t>(tag) * 40u;
}
bool FrameKey(char tag) {
    return tag % 2 == 1;
}

// The two Fail steps do not touch the buffer; they arm a failure for the next allocation of that
// kind. The two Negative steps pass -1 as the size.
enum class Op { Add, AddFifo, Clear, FailNextBlock, FailNextArray, AddNegative, AddFifoNegative };

struct Step {
    Op op;
    char tag = 'A';
    int result = 0;
};

struct FifoCase {
    const char* name;
    std::vector<Step> steps;
    std::string items;  // tags left, oldest first
    bool ok;
    std::vector<std::string> log;  // texts after the date and time
};

// The clock stands still, so the time in a log line equals the NowText taken later by the check.
class FifoTest : public test::ExeDirFixture {
  protected:
    void SetUp() override {
        test::ExeDirFixture::SetUp();
        SetCurrentClock(&clock_);
    }
    void TearDown() override {
        SetCurrentClock(nullptr);
        test::ExeDirFixture::TearDown();
    }
    std::vector<std::string> LogLines() const {
        const std::string text = test::ReadFileBytes(LogFileName);
        std::vector<std::string> lines;
        for (size_t at = 0; at < text.size();) {
            size_t end = text.find("\r\n", at);
            // A last line without its CRLF still counts; at then passes the end of the text and
            // the loop stops.
            if (end == std::string::npos) end = text.size();
            lines.push_back(text.substr(at, end - at));
            at = end + 2;
        }
        return lines;
    }
    FakeClock clock_{1000, Time(std::chrono::hours(24 * 19800) + std::chrono::seconds(3723))};
};

TEST_F(FifoTest, CaseTable) {
    // The result tells the failure apart: -1 for the copy of the frame, -2 for the item array, -3
    // and -4 for a negative size in Add and AddFifo. After a failure Ok is false and further adds
    // return 0 without storing or logging, until Clear. AddFifo keeps the count by dropping the
    // oldest item, so after A, B, C the adds of D and E leave CDE.
    const std::vector<FifoCase> cases = {
        {"AddFifo on an empty buffer adds nothing", {{Op::AddFifo, 'A', 0}}, "", true, {}},
        {"AddFifo on one item replaces it", {{Op::Add, 'A'}, {Op::AddFifo, 'B'}}, "B", true, {}},
        {"the sliding window keeps its count",
         {{Op::Add, 'A'}, {Op::Add, 'B'}, {Op::Add, 'C'}, {Op::AddFifo, 'D'}, {Op::AddFifo, 'E'}},
         "CDE",
         true,
         {}},
        {"AddFifo out of memory leaves every item as it was",
         {{Op::Add, 'A'},
          {Op::Add, 'B'},
          {Op::Add, 'C'},
          {Op::FailNextBlock},
          {Op::AddFifo, 'D', -1}},
         "ABC",
         false,
         {" Fifo.AddFifo - brak pamieci 1"}},
        {"Add out of memory for the copy",
         {{Op::Add, 'A'}, {Op::FailNextBlock}, {Op::Add, 'B', -1}},
         "A",
         false,
         {" Fifo.Add - brak pamieci 1"}},
        {"Add out of memory for the item array",
         {{Op::Add, 'A'}, {Op::FailNextArray}, {Op::Add, 'B', -2}},
         "A",
         false,
         {" Fifo.Add - brak pamieci 2"}},
        {"a failed buffer ignores adds until Clear",
         {{Op::Add, 'A'},
          {Op::FailNextBlock},
          {Op::Add, 'B', -1},
          {Op::Add, 'C', 0},
          {Op::AddFifo, 'D', 0}},
         "A",
         false,
         {" Fifo.Add - brak pamieci 1"}},
        {"Clear makes a failed buffer work again",
         {{Op::Add, 'A'},
          {Op::FailNextArray},
          {Op::Add, 'B', -2},
          {Op::Clear},
          {Op::Add, 'C'},
          {Op::AddFifo, 'D'}},
         "D",
         true,
         {" Fifo.Add - brak pamieci 2"}},
        {"Clear on an empty buffer", {{Op::Clear}}, "", true, {}},
        {"Add of a negative size",
         {{Op::Add, 'A'}, {Op::AddNegative, 'B', -3}},
         "A",
         false,
         {" Fifo.Add"}},
        {"AddFifo of a negative size",
         {{Op::Add, 'A'}, {Op::AddFifoNegative, 'B', -4}},
         "A",
         false,
         {" Fifo.AddFifo"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one folder, so the log of the case before must go.
        std::filesystem::remove(LogFileName);
        bool failBlock = false, failArray = false;
        // The hook is asked before each allocation and returns false to make it fail. The exchange
        // clears the flag, so one armed step fails one allocation. Both flags are declared before
        // the buffer because the hook refers to them as long as it lives.
        TFifo fifo([&](TFifo::Allocation what, size_t) {
            bool& fail = what == TFifo::Allocation::Block ? failBlock : failArray;
            return !std::exchange(fail, false);
        });
        for (const Step& s : c.steps) {
            const std::string bytes = FrameBytes(s.tag);
            const auto size = static_cast<int32_t>(bytes.size());
            int got = 0;
            switch (s.op) {
                case Op::Add:
                    got = fifo.Add(FrameKey(s.tag), size, FrameTime(s.tag), bytes.data(),
                                   FrameTick(s.tag));
                    break;
                case Op::AddFifo:
                    got = fifo.AddFifo(FrameKey(s.tag), size, FrameTime(s.tag), bytes.data(),
                                       FrameTick(s.tag));
                    break;
                case Op::Clear:
                    got = fifo.Clear();
                    break;
                case Op::FailNextBlock:
                    failBlock = true;
                    break;
                case Op::FailNextArray:
                    failArray = true;
                    break;
                case Op::AddNegative:
                    got = fifo.Add(false, -1, FrameTime(s.tag), bytes.data());
                    break;
                case Op::AddFifoNegative:
                    got = fifo.AddFifo(false, -1, FrameTime(s.tag), bytes.data());
                    break;
            }
            // Steps that only arm a failure leave got at 0, which is also the default result in
            // the table.
            EXPECT_EQ(got, s.result) << "step with tag " << s.tag;
        }
        EXPECT_EQ(fifo.Ok(), c.ok);
        std::string tags;
        std::set<const uint8_t*> blocks;
        for (const TFifoItem& item : fifo.Items()) {
            ASSERT_NE(item.Data, nullptr);
            // Each frame is its tag repeated at least three times, so the first byte names the
            // frame and every other field can be checked against it.
            const char tag = static_cast<char>(item.Data[0]);
            tags += tag;
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(item.Data.get()),
                                  static_cast<size_t>(item.Size)),
                      FrameBytes(tag));
            EXPECT_EQ(item.Key, FrameKey(tag));
            EXPECT_EQ(item.Time, FrameTime(tag));
            EXPECT_EQ(item.Tick, FrameTick(tag));
            // Items must not share a block: each one owns its data, and a block held twice would
            // be freed twice.
            EXPECT_TRUE(blocks.insert(item.Data.get()).second) << "a block held twice";
        }
        EXPECT_EQ(tags, c.items);
        EXPECT_EQ(fifo.Count(), static_cast<int64_t>(c.items.size()));
        std::vector<std::string> expectLog;
        for (const auto& text : c.log) expectLog.push_back(NowText() + text);
        EXPECT_EQ(LogLines(), expectLog);
    }
}

TEST(Fifo, KeepsItsOwnCopyOfTheCallersBytes) {
    TFifo fifo;
    std::string frame = "frame one";
    ASSERT_EQ(fifo.Add(true, static_cast<int32_t>(frame.size()), {}, frame.data(), 0), 0);
    frame.assign(frame.size(), 'x');
    ASSERT_EQ(fifo.AddFifo(false, 3, {}, "abc", 1), 0);
    // A null pointer is accepted here because the size is 0.
    ASSERT_EQ(fifo.Add(false, 0, {}, nullptr, 2), 0);  // an empty frame is a frame
    frame = "overwritten";
    // AddFifo took the place of the only item, and the empty frame was added behind it, so two are
    // left.
    ASSERT_EQ(fifo.Count(), 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(fifo[0].Data.get()), 3), "abc");
    EXPECT_EQ(fifo[1].Size, 0);
}

// The pre-alarm window: frames every second, a 5 s window.
TEST(Fifo, WindowFillsSlidesAndFillsAgainAfterItWasEmptied) {
    struct Case {
        const char* name;
        uint32_t start;    // tick of the first frame
        int framesBefore;  // frames, then the buffer is flushed and cleared
        uint32_t gapMs;    // from the last frame to the first one after the flush
        int framesAfter;
        int64_t count;         // items at the end
        uint32_t firstOffset;  // tick of the oldest item, from the first frame after the flush
    };
    // A frame that is 5000 ms older than the new one falls out, so five remain at one per second.
    // Ten frames at offsets 0 to 9000 leave 5000 to 9000; seven leave 2000 to 6000. The start
    // 0xFFFFF000 is 4096 ms before the wrap, so the counter passes zero between the fifth and the
    // sixth frame.
    const Case cases[] = {
        {"fills to the window, then slides", 0, 0, 0, 10, 5, 5000},
        {"fills again after a flush and a long gap", 0, 10, 21000, 7, 5, 2000},
        {"a gap longer than the window before the first frame", 0, 0, 60000, 3, 3, 0},
        {"across the wrap of the tick counter", 0xFFFFF000u, 10, 1000, 10, 5, 5000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFifo fifo;
        uint32_t tick = c.start;
        const char byte = 'f';
        for (int i = 0; i < c.framesBefore; ++i, tick += 1000)
            ASSERT_EQ(fifo.AddToWindow(false, 1, {}, &byte, 5000, tick), 0);
        if (c.framesBefore > 0) {
            EXPECT_EQ(fifo.Count(), 5);
            fifo.Clear();
            // The loop has already moved tick 1000 past the last frame, so that step is taken off
            // again. In the second row the last frame is at 9000, tick is 10000, and the next
            // frame comes at 30000, which is 21000 after the last.
            tick += c.gapMs - 1000;
        } else {
            tick += c.gapMs;
        }
        const uint32_t firstAfter = tick;
        for (int i = 0; i < c.framesAfter; ++i, tick += 1000)
            ASSERT_EQ(fifo.AddToWindow(false, 1, {}, &byte, 5000, tick), 0);
        EXPECT_EQ(fifo.Count(), c.count);
        // The sum wraps in 32 bits just as the ticks do, so the row that crosses the wrap needs no
        // special case.
        EXPECT_EQ(fifo[0].Tick, firstAfter + c.firstOffset);
        // Here too tick stands one step past the last frame added.
        EXPECT_EQ(fifo.Items().back().Tick, tick - 1000);
    }
}

}  // namespace
}  // namespace wk
