// The compressor wrapper's own rules, against a scripted codec: key-frame
// countdown, frame-size budget, the previous frame, retries, state and the
// failures that must not reach a compressor call.
#include "video/video_codec.h"

#include <gtest/gtest.h>

#include "tests/video/fake_codec.h"

namespace wk {
namespace {

using test::FakeAnswer;
using test::FakeCodecTable;
using test::FakeScript;

constexpr int kW = 32, kH = 24;

// Tests steer the scripted codec through script and read back what reached it. Member order
// matters: codec is built on table, and since members are destroyed in reverse order, codec goes
// before table and script.
class CoDecTest : public ::testing::Test {
  protected:
    void SetUp() override { table.Add("FAKE", script); }

    // Init's result is dropped on purpose, because a codec that did not open must also show up as
    // a false CompressBegin. The frame values mean 1024 bytes per second at 200000 microseconds
    // per frame, which is five frames a second. A test that changes script.flags does so before
    // calling this.
    bool Start(uint32_t keyRate, bool control, uint32_t quality = 10000) {
        codec.SetKeyFrameControl(control);
        const BitmapInfoHeader in = MakeDibHeader(kW, kH);
        codec.Init(in, MakeDibHeader(kW, kH, FourCCFromText("FAKE")), quality, keyRate);
        codec.SetFramesInfo(1024, 200000, 1);
        return codec.CompressBegin();
    }
    // Compresses n frames; answers the indexes of the frames requested as key frames.
    std::vector<int> RequestedKeys(int n) {
        std::vector<int> keys;
        for (int i = 0; i < n; ++i) {
            EXPECT_NE(One().data, nullptr);
            // Looks at the flags the wrapper passed in, not at the key flag the codec answered
            // with, so a key frame of the codec's own is not counted here.
            if (script.calls.back().flags & vcm::kCompressKeyFrame) keys.push_back(i);
        }
        return keys;
    }

    struct Out {
        const uint8_t* data;
        bool key;
        uint32_t size;
    };
    Out One() {
        // Starts with values no failed call may leave behind: a null result has to come with key
        // cleared and size zero, which true and 99 would give away.
        Out o{nullptr, true, 99};
        o.data = codec.CompressFrame(pixels.data(), o.key, o.size);
        return o;
    }

    FakeScript script;
    FakeCodecTable table;
    TVideoCoDec codec{table};
    // One 24-bit picture of 2304 bytes. A row is 32 x 3 = 96 bytes, already a multiple of four, so
    // the rows need no padding.
    std::vector<uint8_t> pixels = std::vector<uint8_t>(kW * kH * 3, 7);
};

TEST_F(CoDecTest, CompressBeforeBeginGivesNothing) {
    const Out o = One();
    EXPECT_EQ(o.data, nullptr);
    EXPECT_EQ(o.size, 0u);
    EXPECT_FALSE(o.key);
    EXPECT_TRUE(script.calls.empty());
}

// One run of the countdown: a key rate, whether key frames are controlled at all, and the frame
// indexes at which the wrapper must ask for one.
struct KeyCase {
    uint32_t keyRate;
    bool control;
    // Index of the frame that the codec itself turns into a key frame without being asked.
    int ownKeyAt;  // -1: none
    int frames;
    std::vector<int> requested;
};

// WithParamInterface does not derive from Test, so it can be added to a fixture that already does.
class KeyFrames : public CoDecTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyFrames, RequestedByTheCountdown) {
    const KeyCase c = GetParam();
    // Queues one answer per frame: 100 bytes starting with 1. With ownKeyAt at -1 the comparison
    // never holds, so no answer carries the key flag.
    for (int i = 0; i < c.frames; ++i)
        script.answers.push_back(FakeAnswer{100, 1, i == c.ownKeyAt});
    ASSERT_TRUE(Start(c.keyRate, c.control));
    EXPECT_EQ(RequestedKeys(c.frames), c.requested);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeyFrames,
    ::testing::Values(KeyCase{3, true, -1, 10, {0, 3, 6, 9}},
                      // a key frame of its own restarts the count
                      KeyCase{3, true, 4, 11, {0, 3, 7, 10}}, KeyCase{0, true, -1, 5, {0}},
                      KeyCase{1, true, -1, 4, {0, 1, 2, 3}}, KeyCase{3, false, -1, 5, {}}),
    [](const auto& tpi) {
        const KeyCase& c = tpi.param;
        return "Every" + std::to_string(c.keyRate) + (c.control ? "" : "WithoutControl") +
               (c.ownKeyAt < 0 ? "" : "OwnKeyAt" + std::to_string(c.ownKeyAt)) + "Over" +
               std::to_string(c.frames);
    });

TEST_F(CoDecTest, KeyRateZeroRequestsFrameZeroOfEverySequence) {
    ASSERT_TRUE(Start(0, true));
    EXPECT_EQ(RequestedKeys(3), std::vector<int>{0});
    // The second sequence starts without another Init, so the format and the opened codec must
    // survive CompressEnd while the frame count and the countdown do not.
    codec.CompressEnd();
    ASSERT_TRUE(codec.CompressBegin());
    EXPECT_EQ(RequestedKeys(2), std::vector<int>{0});
    EXPECT_EQ(codec.FrameNum(), 2u) << "FrameNum restarts with the sequence";
}

TEST_F(CoDecTest, ReportsTheKeyFlagAndSizeTheCodecSet) {
    script.answers = {FakeAnswer{37, 9, false}, FakeAnswer{12, 9, true}};
    // With control off no key frame is requested, so the key flag of the second frame can come
    // only from the codec's answer.
    ASSERT_TRUE(Start(0, false));
    const Out a = One();
    ASSERT_NE(a.data, nullptr);
    EXPECT_EQ(a.size, 37u);
    EXPECT_FALSE(a.key);
    EXPECT_EQ(a.data[0], 9);
    // After a 37-byte frame the output header must again hold the size that belongs to the format,
    // not that of the last frame.
    EXPECT_EQ(codec.OutFormat().header.biSizeImage, MakeDibHeader(kW, kH).biSizeImage)
        << "image size restored";
    const Out b = One();
    EXPECT_TRUE(b.key);
    EXPECT_EQ(b.size, 12u);
}

TEST_F(CoDecTest, FirstFrameHasNoSizeLimitThenTheBudget) {
    script.flags |= vcm::kCanCrunch;
    script.answers = {FakeAnswer{100}, FakeAnswer{1000}, FakeAnswer{100}};
    ASSERT_TRUE(Start(1, true));
    EXPECT_EQ(codec.BytesPerFrame(), 205u);  // 1024 x 200000 / 1000000, rounded
    // Called only to compress three frames; the indexes it returns do not matter here.
    RequestedKeys(3);
    ASSERT_EQ(script.calls.size(), 3u);
    EXPECT_EQ(script.calls[0].frameSize, 0xFFFFFFu);
    // The first frame used 100 of its 205 bytes and left 105. A quarter of that, 26 in whole
    // numbers, is added to the next share: 26 + 205 = 231.
    EXPECT_EQ(script.calls[1].frameSize, 105u / 4 + 205);  // 26 of the 105 left over
    // After a frame far over budget the balance is negative: half the share.
    EXPECT_EQ(script.calls[2].frameSize, 102u);
}

TEST_F(CoDecTest, CodecsWithoutCrunchGetNoBudget) {
    ASSERT_TRUE(Start(1, true));
    RequestedKeys(2);
    EXPECT_EQ(codec.BytesPerFrame(), 0u);
    // The second call is checked because the first frame is a special case even for codecs that
    // have a budget.
    EXPECT_EQ(script.calls[1].frameSize, 0u);
}

TEST_F(CoDecTest, AnEmptyEightByteFrameIsCompressedAgain) {
    script.answers = {FakeAnswer{8, 0}, FakeAnswer{50, 3}};
    ASSERT_TRUE(Start(1, true));
    const Out a = One();
    ASSERT_NE(a.data, nullptr);
    EXPECT_EQ(a.size, 50u);
    EXPECT_EQ(a.data[0], 3);
    // The discarded attempt counts as a frame too, so a single returned picture leaves the number
    // at 2.
    EXPECT_EQ(codec.FrameNum(), 2u);
    // Eight bytes starting otherwise stand.
    script.answers = {FakeAnswer{8, 1}};
    EXPECT_EQ(One().size, 8u);
    EXPECT_EQ(codec.FrameNum(), 3u);
}

// A codec that answers with nothing but empty frames must not hang the caller. After the first try
// and two more, the last eight-byte frame is returned as it is, not treated as an error.
TEST_F(CoDecTest, RetriesOfEmptyFramesAreBounded) {
    script.defaultAnswer = FakeAnswer{8, 0};
    ASSERT_TRUE(Start(1, true));
    const Out o = One();
    EXPECT_NE(o.data, nullptr);
    EXPECT_EQ(o.size, 8u);
    EXPECT_EQ(script.calls.size(), 3u);
}

TEST_F(CoDecTest, ACompressorErrorGivesNothingAndIsKept) {
    // The fourth value is the result code of the compress call. The size of 100 beside it must not
    // reach the caller when that code is an error.
    script.answers = {FakeAnswer{100, 1, false, vcm::kBadFormat}};
    ASSERT_TRUE(Start(1, true));
    const Out o = One();
    EXPECT_EQ(o.data, nullptr);
    EXPECT_EQ(o.size, 0u);
    EXPECT_EQ(codec.LastError(), vcm::kBadFormat);
    EXPECT_EQ(CodecErrorText(codec.LastError()), "Bad format");
}

TEST_F(CoDecTest, QualityOnlyForCodecsThatTakeIt) {
    ASSERT_TRUE(Start(1, true, 7000));
    RequestedKeys(1);
    EXPECT_EQ(script.calls[0].quality, 7000u);
    // The flag is taken away between two starts of the same codec object, so the second Init has
    // to pick up the changed abilities. The calls list runs on across both, which makes index 1
    // the first frame of the second run.
    script.flags &= ~vcm::kCanQuality;
    ASSERT_TRUE(Start(1, true, 7000));
    RequestedKeys(1);
    EXPECT_EQ(script.calls[1].quality, 0u);
}

TEST_F(CoDecTest, FramesInfoCarriesTheSequenceValues) {
    ASSERT_TRUE(Start(4, true, 9000));
    ASSERT_FALSE(script.framesInfo.empty());
    const vcm::FramesInfo& fi = script.framesInfo.back();
    EXPECT_EQ(fi.flags, 0u);
    // Rate over scale is the frame rate: 1000000 / 200000 = 5 frames per second. The scale is thus
    // the frame time in microseconds.
    EXPECT_EQ(fi.rate, 1000000u);
    EXPECT_EQ(fi.scale, 200000u);
    EXPECT_EQ(fi.keyRate, 4u);
    EXPECT_EQ(fi.quality, 9000u);
    EXPECT_EQ(fi.dataRate, 1024u);
    EXPECT_EQ(fi.frameCount, 1);
}

TEST_F(CoDecTest, OutputFormatIsTheHeaderAndAZeroWord) {
    ASSERT_TRUE(Start(1, true));
    uint8_t block[44];
    // Filled with a non-zero byte beforehand, so that a final word the wrapper failed to write
    // would show.
    std::memset(block, 0xEE, sizeof block);
    codec.GetOutputFormat(block);
    BitmapInfoHeader h;
    std::memcpy(&h, block, 40);
    EXPECT_EQ(h.biCompression, FourCCFromText("FAKE"));
    EXPECT_EQ(h.biWidth, kW);
    // The OR of the four bytes is zero only when each of them is zero.
    EXPECT_EQ(block[40] | block[41] | block[42] | block[43], 0);
}

// --- temporal codecs that need the previous frame ---------------------------

class TemporalCoDec : public CoDecTest {
  protected:
    // The base set-up registers the codec first. The flags are then assigned, not added, which
    // drops every default ability of the script and leaves only the one that makes the wrapper
    // keep a previous picture.
    void SetUp() override {
        CoDecTest::SetUp();
        script.flags = vcm::kCanTemporal;  // no reference frame of its own
    }
};

TEST_F(TemporalCoDec, PreviousFrameGoesWithDeltaFramesAndIsRebuilt) {
    ASSERT_TRUE(Start(3, true));
    EXPECT_TRUE(codec.HasPrevFrame());
    RequestedKeys(6);
    // Key frames 0 and 3 go alone; frames 1, 2, 4, 5 with the picture rebuilt
    // from the frame before them.
    std::vector<bool> withPrev;
    for (const auto& c : script.calls) withPrev.push_back(c.hasPrev);
    EXPECT_EQ(withPrev, (std::vector<bool>{false, true, true, false, true, true}));
    // The rebuilt picture carries the number of the compress call it came from, counted from one,
    // so a stale picture can be told from a fresh one.
    EXPECT_EQ(script.calls[1].prevFirst, 1) << "rebuilt from call 1 (frame 0)";
    EXPECT_EQ(script.calls[4].prevFirst, 4) << "rebuilt from call 4 (frame 3)";
    // No rebuild before a forced key frame.
    EXPECT_EQ(script.decompressedAfter, (std::vector<int>{0, 1, 3, 4}));
}

TEST_F(TemporalCoDec, OwnKeyFrameBeforeAForcedOneStillRefreshesThePicture) {
    // Frame 2 is a key frame of the codec's own: the countdown restarts, so
    // frame 3 is a delta frame and must be compared with frame 2.
    script.answers = {FakeAnswer{}, FakeAnswer{}, FakeAnswer{100, 1, true}, FakeAnswer{}};
    ASSERT_TRUE(Start(3, true));
    RequestedKeys(4);
    EXPECT_TRUE(script.calls[3].hasPrev);
    // Had the wrapper skipped the rebuild in expectation of a forced frame 3, the picture would
    // still be that of frame 1 and this value would be 2.
    EXPECT_EQ(script.calls[3].prevFirst, 3) << "rebuilt from frame 2, not an older picture";
}

TEST_F(TemporalCoDec, WithoutKeyControlEveryFrameRefreshesThePicture) {
    // Rate 1 would make every frame a forced key frame if control were on. With control off none
    // is coming, so the rate must not be used to skip a rebuild.
    ASSERT_TRUE(Start(1, false));
    RequestedKeys(3);
    EXPECT_EQ(script.decompressedAfter, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(script.calls[2].prevFirst, 2);
}

// Uses the script's default flags, under which the wrapper keeps no previous picture, so even the
// delta frame at index 1 goes without one.
TEST_F(CoDecTest, FastTemporalCodecsGetNoPreviousFrame) {
    ASSERT_TRUE(Start(3, true));
    EXPECT_FALSE(codec.HasPrevFrame());
    RequestedKeys(3);
    EXPECT_FALSE(script.calls[1].hasPrev);
}

// --- opening ----------------------------------------------------------------

TEST_F(CoDecTest, UnknownCodecFailsAtBeginWithAHandleError) {
    const BitmapInfoHeader in = MakeDibHeader(kW, kH);
    // The sizes are the usual ones and only the code is missing from the table, so the failure can
    // come from nothing else.
    EXPECT_FALSE(codec.Init(in, MakeDibHeader(kW, kH, FourCCFromText("NONE")), 10000, 1));
    codec.SetFramesInfo(1024, 200000, 1);
    EXPECT_FALSE(codec.CompressBegin());
    EXPECT_EQ(codec.LastError(), vcm::kBadHandle);
    EXPECT_EQ(CodecErrorText(codec.LastError()), "Bad handle");
    EXPECT_EQ(One().data, nullptr);
}

TEST_F(CoDecTest, AnIncompleteOpenNeverReachesTheCompressor) {
    // A complete first sequence leaves an output buffer behind. The second Init doubles both
    // sides, for which that buffer would be too small.
    ASSERT_TRUE(Start(1, true));
    codec.CompressEnd();
    script.infoFails = true;  // the handle opens, its information does not come
    const BitmapInfoHeader in = MakeDibHeader(kW * 2, kH * 2);
    EXPECT_FALSE(codec.Init(in, MakeDibHeader(kW * 2, kH * 2, FourCCFromText("FAKE")), 10000, 1));
    EXPECT_EQ(codec.OutBufferSize(), 0u) << "the old buffer is not kept for the new format";
    const int beginsBefore = script.begins;
    EXPECT_FALSE(codec.CompressBegin());
    // CompressBegin must refuse by itself: the count shows that the codec's own begin was not
    // called.
    EXPECT_EQ(script.begins, beginsBefore);
    EXPECT_EQ(CodecErrorText(codec.LastError()), "Error");
}

TEST_F(CoDecTest, BeginFailureIsKept) {
    script.beginResult = vcm::kBadImageSize;
    EXPECT_FALSE(Start(1, true));
    EXPECT_EQ(CodecErrorText(codec.LastError()), "Bad image size");
    EXPECT_FALSE(codec.Begun());
}

TEST_F(CoDecTest, StateGoesBackOnlyToTheCodecItCameFrom) {
    FakeScript other;
    table.Add("OTHR", other);
    script.stateSize = 16;
    ASSERT_TRUE(Start(1, true));
    EXPECT_EQ(codec.StateSize(), 16u);
    codec.CompressEnd();
    const int afterFirst = script.setStateCalls;
    // A lower bound only, so further calls to set the state do not break the test.
    EXPECT_GE(afterFirst, 2) << "after Open and after the sequence";

    const BitmapInfoHeader in = MakeDibHeader(kW, kH);
    ASSERT_TRUE(codec.Init(in, MakeDibHeader(kW, kH, FourCCFromText("OTHR")), 10000, 1));
    EXPECT_EQ(codec.StateSize(), 0u);
    ASSERT_TRUE(codec.CompressBegin());
    codec.CompressEnd();
    // The 16 bytes of state saved from the first codec mean nothing to the second, which must not
    // receive them on opening or at the end of its sequence.
    EXPECT_EQ(other.setStateCalls, 0);
}

TEST_F(CoDecTest, EnumCountsEveryCodecAndListsThoseThatOpen) {
    FakeScript closed, open;
    closed.compressOpenFails = true;
    table.Add("SHUT", closed);
    table.Add("OPEN", open);
    // Starts with an old entry to show that the list is replaced, not appended to.
    std::vector<CodecListEntry> list{{"stale", 1}};
    // The return value counts the fixture's codec and both added here, though one does not open;
    // the list leaves that one out and keeps the order of registration.
    EXPECT_EQ(codec.EnumCodecs(list), 3);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].description, "Fake FAKE");
    EXPECT_EQ(list[1].fourcc, FourCCFromText("OPEN"));
}

TEST(CodecErrorText, NamesEveryCodeOfTheTable) {
    // The last three codes lie just outside the known ranges, at -11, 5 and -202, and must fall
    // through to the unknown text.
    const std::pair<int32_t, const char*> cases[] = {
        {0, "No error"},        {1, "Don't draw"},         {2, "New palette"},
        {3, "Go to KeyFrame"},  {4, "Stop drawing"},       {-1, "Unsupported function/format"},
        {-2, "Bad format"},     {-3, "Not enough memory"}, {-4, "Internal error"},
        {-5, "Bad flags"},      {-6, "Bad parameter"},     {-7, "Bad size"},
        {-8, "Bad handle"},     {-9, "Can't update"},      {-10, "Abort"},
        {-100, "Error"},        {-200, "Bad bit-depth"},   {-201, "Bad image size"},
        {-11, "Unknown error"}, {5, "Unknown error"},      {-202, "Unknown error"}};
    for (const auto& [code, text] : cases) EXPECT_EQ(CodecErrorText(code), text) << code;
}

}  // namespace
}  // namespace wk
