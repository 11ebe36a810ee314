/*
 * Checks WAV decoding, format conversion and tone making against samples worked out by hand,
 * against ffmpeg, and by measurement. Header cases go through MakeWav, which builds the bytes in
 * memory, and then into DecodeWav; the ffmpeg test goes through real files and LoadWavFile.
 * Conversion results are judged by frame count and zero crossings, since resampled values are not
 * predicted one by one. Exact sample lists are used where no rate change is involved.
 */
#include "platform/audio/pcm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>

#include "tests/sound/sound_test_util.h"
#include "tests/sound/wav_bytes.h"
#include "tests/support/temp_dir.h"

namespace wk {
namespace {

using test::Chunk;
using test::MakeWav;
using test::Samples16;
using test::WavSpec;

// One row of the decoding table. A null error marks a row that must decode, and format and samples
// are compared; otherwise those two stay empty and are not looked at.
struct DecodeCase {
    const char* name;
    WavSpec wav;
    AudioFormat format;            // when it decodes
    std::vector<int16_t> samples;  // when it decodes
    const char* error = nullptr;   // a part of the reason when it does not
};

// Sets the fields that nearly every row varies; the rest keep WavSpec's defaults, such as tag 1
// and a data size taken from the data itself.
WavSpec Spec(uint16_t channels, uint32_t rate, uint16_t bits, std::string data) {
    WavSpec w;
    w.channels = channels;
    w.rate = rate;
    w.bits = bits;
    w.data = std::move(data);
    return w;
}

// Lets a table row alter one or two fields inside an initializer. The spec is taken by value, so
// the change works on a private copy that is then returned.
template <typename F>
WavSpec With(WavSpec w, F change) {
    change(w);
    return w;
}

TEST(DecodeWav, ReadsThePcmLayoutsAndRefusesTheOthers) {
    const std::string mono16 = Samples16({0, 1000, -1000, 32767, -32768});
    // The length is given because the third byte is zero and would otherwise end the string.
    // Unsigned 8-bit samples are centred on 128 and scaled by 256: 0x80 gives 0, 0xFF gives 127 *
    // 256 = 32512, and 0x00 gives -128 * 256 = -32768.
    const std::string u8stereo("\x80\xFF\x00\x80", 4);
    const std::vector<DecodeCase> cases = {
        {"16-bit mono", Spec(1, 22050, 16, mono16), {22050, 1}, {0, 1000, -1000, 32767, -32768}},
        {"8-bit stereo is centred and widened",
         Spec(2, 11025, 8, u8stereo),
         {11025, 2},
         {0, 32512, -32768, 0}},
        {"extensible PCM header",
         With(Spec(2, 48000, 16, Samples16({1, 2, 3, 4})), [](WavSpec& w) { w.extensible = true; }),
         {48000, 2},
         {1, 2, 3, 4}},
        {"odd-sized chunk before data is padded",
         With(Spec(1, 8000, 16, Samples16({7, -7})),
              [](WavSpec& w) { w.chunksBeforeData = Chunk("LIST", "INFOabc"); }),
         {8000, 1},
         {7, -7}},
        {"half a frame at the end is left out",
         Spec(1, 8000, 16, Samples16({5, 6}) + "\x01"),
         {8000, 1},
         {5, 6}},
        {"data size beyond the file is cut to the file",
         With(Spec(1, 8000, 16, Samples16({1, 2, 3})), [](WavSpec& w) { w.dataSizeField = 1000; }),
         {8000, 1},
         {1, 2, 3}},
        {"empty data chunk", Spec(1, 8000, 16, ""), {8000, 1}, {}},
        {"compressed",
         With(Spec(1, 8000, 16, mono16), [](WavSpec& w) { w.tag = 2; }),
         {},
         {},
         "not PCM"},
        {"extensible float",
         With(Spec(1, 8000, 32, "abcd"),
              [](WavSpec& w) {
                  // With the extensible flag MakeWav writes 0xFFFE as the main tag and puts this
                  // tag in the sub-format, so the refusal has to come from reading the sub-format.
                  w.extensible = true;
                  w.tag = 3;
              }),
         {},
         {},
         "not PCM"},
        {"24-bit", Spec(1, 8000, 24, "abcdef"), {}, {}, "8- or 16-bit"},
        {"three channels", Spec(3, 8000, 16, "abcdef"), {}, {}, "mono or stereo"},
        {"rate 0", Spec(1, 0, 16, mono16), {}, {}, "sample rate"},
        {"no data",
         With(Spec(1, 8000, 16, ""), [](WavSpec& w) { w.withData = false; }),
         {},
         {},
         "no data"},
        {"no fmt",
         With(Spec(1, 8000, 16, mono16), [](WavSpec& w) { w.withFmt = false; }),
         {},
         {},
         "no fmt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PcmSound pcm;
        std::string error;
        const bool ok = DecodeWav(MakeWav(c.wav), &pcm, &error);
        // Refusals are matched by a fragment of the reason, so the wording around it may change,
        // but a file refused for a different reason still fails the row.
        if (c.error) {
            EXPECT_FALSE(ok);
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        } else {
            // A failed assertion leaves the whole test, so the rows after it do not run; comparing
            // samples after a failed decode would tell nothing.
            ASSERT_TRUE(ok) << error;
            EXPECT_EQ(pcm.format, c.format);
            EXPECT_EQ(pcm.samples, c.samples);
        }
    }
}

TEST(DecodeWav, RefusesWhatIsNotAWaveFile) {
    // Four inputs: empty, cut off after the first tag, a RIFF file of another type, and 44 zero
    // bytes, as long as a plain WAV header. The explicit 12 keeps the zero size bytes and the type
    // after them.
    for (const std::string& bytes : {std::string(), std::string("RIFF"),
                                     std::string("RIFF\0\0\0\0AVI ", 12), std::string(44, '\0')}) {
        PcmSound pcm;
        std::string error;
        EXPECT_FALSE(DecodeWav(bytes, &pcm, &error));
        EXPECT_FALSE(error.empty());
    }
    PcmSound pcm;
    std::string error;
    // A file that cannot be opened must be reported like bad contents: false, with a reason filled
    // in.
    EXPECT_FALSE(LoadWavFile("/nonexistent/Kam1.wav", &pcm, &error));
    EXPECT_FALSE(error.empty());
}

// Files written by ffmpeg (which adds a LIST chunk) decode to the same samples
// that ffmpeg itself decodes them to.
TEST(DecodeWav, MatchesFfmpegOnFilesItWrote) {
    if (!test::HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg not installed";
    test::TempDir dir;
    struct Case {
        const char* codec;
        int channels, rate;
    };
    // Both sample widths are tried in mono and in stereo, each at a different rate, so mixed-up
    // header fields would show.
    for (const Case c : {Case{"pcm_u8", 1, 8000}, Case{"pcm_u8", 2, 11025},
                         Case{"pcm_s16le", 1, 22050}, Case{"pcm_s16le", 2, 44100}}) {
        SCOPED_TRACE(std::string(c.codec) + " " + std::to_string(c.channels) + "ch " +
                     std::to_string(c.rate));
        const auto wav = dir.path() / "in.wav";
        int rc = -1;
        // The -y flag lets each pass overwrite the in.wav of the pass before; without it ffmpeg
        // would not replace the existing file.
        test::RunCommand(
            "ffmpeg -v error -y -f lavfi -i 'sine=frequency=440:duration=0.3:sample_rate=" +
                std::to_string(c.rate) + "' -ac " + std::to_string(c.channels) + " -c:a " +
                c.codec + " '" + wav.string() + "'",
            &rc);
        ASSERT_EQ(rc, 0);
        // Has ffmpeg write headerless 16-bit little-endian samples to standard output, which gives
        // a reference for the 8-bit files too.
        const std::string raw = test::RunCommand(
            "ffmpeg -v error -i '" + wav.string() + "' -f s16le -c:a pcm_s16le -", &rc);
        ASSERT_EQ(rc, 0);
        PcmSound pcm;
        std::string error;
        ASSERT_TRUE(LoadWavFile(wav.string(), &pcm, &error)) << error;
        EXPECT_EQ(pcm.format, (AudioFormat{c.rate, c.channels}));
        // The decoded samples are turned back into bytes, because the reference is a raw byte
        // string.
        EXPECT_EQ(test::Samples16(pcm.samples), raw);
    }
}

// Makes a sine of amplitude 10000 with the same value in each channel of a frame. Multiplying
// before dividing keeps the frame count exact where possible: 22050 Hz for 100 ms gives 2205
// frames.
PcmSound Sine(int hz, int ms, AudioFormat f) {
    PcmSound s;
    s.format = f;
    const size_t frames = static_cast<size_t>(f.rate) * static_cast<size_t>(ms) / 1000;
    for (size_t i = 0; i < frames; ++i)
        for (int ch = 0; ch < f.channels; ++ch)
            s.samples.push_back(static_cast<int16_t>(std::lround(
                10000 * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / f.rate))));
    return s;
}

TEST(ConvertPcm, KeepsLengthAndPitchAcrossRatesAndChannels) {
    struct Case {
        AudioFormat from, to;
    };
    for (const Case c : {Case{{22050, 1}, {48000, 2}}, Case{{44100, 2}, {22050, 1}},
                         Case{{8000, 1}, {48000, 1}}, Case{{48000, 2}, {48000, 2}}}) {
        SCOPED_TRACE(std::to_string(c.from.rate) + "/" + std::to_string(c.from.channels) + " -> " +
                     std::to_string(c.to.rate) + "/" + std::to_string(c.to.channels));
        const PcmSound in = Sine(440, 1000, c.from);
        const PcmSound out = ConvertPcm(in, c.to);
        EXPECT_EQ(out.format, c.to);
        EXPECT_EQ(out.Frames(), static_cast<size_t>(c.to.rate));
        // A 440 Hz sine changes sign twice per cycle, so one second holds about 880 crossings. The
        // margin of 4 allows for the ends and for resampling.
        EXPECT_NEAR(test::ZeroCrossings(out, 0), 880, 4);
        if (c.to.channels == 2) {
            EXPECT_EQ(test::Channel(out, 0), test::Channel(out, 1));
        }
        // Equal formats must pass the samples through untouched, not merely at the same pitch.
        if (c.from == c.to) {
            EXPECT_EQ(out.samples, in.samples);
        }
    }
}

TEST(ConvertPcm, MixesStereoDownAndCopiesMonoUp) {
    PcmSound stereo{{8000, 2}, {100, 300, -32768, -32768, 32767, -32767}};
    // Each pair is averaged: (100 + 300) / 2 = 200. The pair of -32768 needs a sum wider than 16
    // bits, or it would wrap instead of staying -32768.
    EXPECT_EQ(ConvertPcm(stereo, {8000, 1}).samples, (std::vector<int16_t>{200, -32768, 0}));
    PcmSound mono{{8000, 1}, {5, -6}};
    EXPECT_EQ(ConvertPcm(mono, {8000, 2}).samples, (std::vector<int16_t>{5, 5, -6, -6}));
    EXPECT_TRUE(ConvertPcm(PcmSound{{8000, 1}, {}}, {48000, 2}).samples.empty());
}

TEST(MakeTone, IsTheAskedPitchAndLengthWithoutClicks) {
    const PcmSound t = MakeTone(1000, 100, {48000, 2});
    ASSERT_EQ(t.Frames(), 4800u);
    // 1000 Hz for 0.1 s is 100 cycles, so about 200 sign changes.
    EXPECT_NEAR(test::ZeroCrossings(t, 0), 200, 2);
    EXPECT_EQ(test::Channel(t, 0), test::Channel(t, 1));
    // A click comes from a jump between silence and a loud sample, so both ends must lie close to
    // zero. The peak check below keeps a silent or very faint tone from passing.
    EXPECT_LT(std::abs(t.samples.front()), 100);
    EXPECT_LT(std::abs(t.samples.back()), 100);
    int peak = 0;
    for (int16_t v : t.samples) peak = std::max(peak, std::abs(static_cast<int>(v)));
    EXPECT_GT(peak, 10000);
    EXPECT_TRUE(MakeTone(0, 100, {48000, 2}).samples.empty());
}

}  // namespace
}  // namespace wk
