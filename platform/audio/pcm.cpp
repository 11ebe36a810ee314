/*
 * Reads WAV data into 16-bit samples, converts sounds between rates and channel counts, and makes
 * sine tones. LoadWavFile reads a file whole and passes it to DecodeWav, which walks the chunks
 * and takes the layout from ParseFmt. Decoding errors come back as false with an optional text,
 * while ConvertPcm and MakeTone answer unusable input with a sound that has no samples.
 */
#include "platform/audio/pcm.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>

namespace wk {
namespace {

// The caller makes sure that four bytes exist from at on. The step through uint8_t matters where
// char is signed: a byte 0xFF would otherwise spread ones over the higher bits.
uint32_t Le32(std::string_view b, size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

uint16_t Le16(std::string_view b, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1])
                                                                   << 8);
}

bool Fail(std::string* error, const char* why) {
    if (error) *error = why;
    return false;
}

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;

struct FmtChunk {
    uint16_t tag = 0;
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint16_t bits = 0;
};

bool ParseFmt(std::string_view chunk, FmtChunk* fmt, std::string* error) {
    // The fields read below end at byte 16, so a shorter chunk must be refused before the first
    // read.
    if (chunk.size() < 16) return Fail(error, "fmt chunk too short");
    fmt->tag = Le16(chunk, 0);
    fmt->channels = Le16(chunk, 2);
    fmt->rate = Le32(chunk, 4);
    fmt->bits = Le16(chunk, 14);
    if (fmt->tag == kFormatExtensible) {
        // The sub-format GUID starts with the plain format tag.
        if (chunk.size() < 40) return Fail(error, "extensible fmt chunk too short");
        fmt->tag = Le16(chunk, 24);
    }
    if (fmt->tag != kFormatPcm) return Fail(error, "not PCM (compressed WAV)");
    if (fmt->channels != 1 && fmt->channels != 2) return Fail(error, "not mono or stereo");
    // These limits also keep the frame size in DecodeWav from being zero, which would make it
    // divide by zero.
    if (fmt->bits != 8 && fmt->bits != 16) return Fail(error, "not 8- or 16-bit samples");
    if (fmt->rate < 1000 || fmt->rate > 384000) return Fail(error, "sample rate out of range");
    return true;
}

}  // namespace

bool DecodeWav(std::string_view bytes, PcmSound* out, std::string* error) {
    if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE")
        return Fail(error, "not a RIFF WAVE file");
    FmtChunk fmt;
    bool haveFmt = false;
    std::string_view data;
    bool haveData = false;
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::string_view id = bytes.substr(at, 4);
        const size_t size = Le32(bytes, at + 4);
        const size_t body = at + 8;
        // The loop condition guarantees body <= bytes.size(), so the subtraction can't wrap. A
        // data chunk that is cut off is used as far as it goes; a cut fmt chunk is refused.
        const size_t avail = std::min(size, bytes.size() - body);
        if (id == "fmt ") {
            if (avail < size) return Fail(error, "fmt chunk cut off");
            if (!ParseFmt(bytes.substr(body, size), &fmt, error)) return false;
            haveFmt = true;
        } else if (id == "data" && !haveData) {
            data = bytes.substr(body, avail);
            haveData = true;
        }
        if (avail < size) break;
        // A chunk of 5 bytes at offset 12 has its body at 20 and the next chunk at 26, one padding
        // byte included.
        at = body + size + (size & 1);  // chunks are padded to even length
    }
    if (!haveFmt) return Fail(error, "no fmt chunk");
    if (!haveData) return Fail(error, "no data chunk");

    // Built apart from *out, so a failed decode leaves the caller's sound as it was.
    PcmSound pcm;
    pcm.format = {static_cast<int>(fmt.rate), fmt.channels};
    const size_t frameBytes = static_cast<size_t>(fmt.channels) * (fmt.bits / 8);
    // For 16-bit stereo a frame is 4 bytes: 10 bytes of data give 2 frames, so 4 values, and the
    // last 2 bytes are ignored.
    const size_t values = data.size() / frameBytes * fmt.channels;  // whole frames only
    pcm.samples.resize(values);
    // 8-bit WAV samples are unsigned with silence at 128: 0 becomes -32768, 128 becomes 0 and 255
    // becomes 32512.
    if (fmt.bits == 8) {
        for (size_t i = 0; i < values; ++i)
            pcm.samples[i] = static_cast<int16_t>((static_cast<uint8_t>(data[i]) - 128) * 256);
    } else {
        for (size_t i = 0; i < values; ++i)
            pcm.samples[i] = static_cast<int16_t>(Le16(data, 2 * i));
    }
    *out = std::move(pcm);
    return true;
}

bool LoadWavFile(const std::string& path, PcmSound* out, std::string* error) {
    // Opened at the end, so that tellg gives the size for the buffer; seekg then goes back for the
    // read.
    std::ifstream f(path, std::ios::binary | std::ios::ate);
    if (!f) return Fail(error, "cannot open file");
    const std::streamoff size = f.tellg();
    if (size < 0) return Fail(error, "cannot read file");
    std::string bytes(static_cast<size_t>(size), '\0');
    f.seekg(0);
    if (!f.read(bytes.data(), size)) return Fail(error, "cannot read file");
    return DecodeWav(bytes, out, error);
}

PcmSound ConvertPcm(const PcmSound& in, const AudioFormat& to) {
    PcmSound out;
    out.format = to;
    const size_t inFrames = in.Frames();
    // Keeps zero out of the divisions below and inFrames - 1 from wrapping.
    if (inFrames == 0 || to.channels <= 0 || to.rate <= 0 || in.format.rate <= 0) return out;
    const int inCh = in.format.channels;
    // One value per output channel at input frame i.
    auto sample = [&](size_t i, int ch) -> double {
        const int16_t* f = &in.samples[i * static_cast<size_t>(inCh)];
        if (inCh == to.channels) return f[ch];
        if (inCh == 1) return f[0];
        // Down to mono the input channels are averaged; otherwise an output channel beyond the
        // last input channel repeats that one.
        double sum = 0;
        for (int c = 0; c < inCh; ++c) sum += f[c];
        return to.channels == 1 ? sum / inCh : f[std::min(ch, inCh - 1)];
    };
    // Keeps the duration: 441 frames at 44100 Hz become 480 at 48000 Hz, with a step of 0.91875
    // input frames.
    const size_t outFrames =
        static_cast<size_t>(std::llround(static_cast<double>(inFrames) * to.rate / in.format.rate));
    out.samples.resize(outFrames * static_cast<size_t>(to.channels));
    const double step = static_cast<double>(in.format.rate) / to.rate;
    for (size_t o = 0; o < outFrames; ++o) {
        const double pos = static_cast<double>(o) * step;
        // Each output frame blends its two input neighbours by distance. In the example above,
        // output frame 479 lies at 440.08, past the last input frame 440; both indices then stop
        // at 440 and that frame is held.
        const size_t i0 = std::min(static_cast<size_t>(pos), inFrames - 1);
        const size_t i1 = std::min(i0 + 1, inFrames - 1);
        const double frac = pos - static_cast<double>(i0);
        for (int ch = 0; ch < to.channels; ++ch) {
            const double v = sample(i0, ch) * (1.0 - frac) + sample(i1, ch) * frac;
            out.samples[o * static_cast<size_t>(to.channels) + static_cast<size_t>(ch)] =
                static_cast<int16_t>(std::clamp(std::lround(v), -32768L, 32767L));
        }
    }
    return out;
}

PcmSound MakeTone(int hz, int ms, const AudioFormat& format) {
    PcmSound out;
    out.format = format;
    if (hz <= 0 || ms <= 0 || format.rate <= 0 || format.channels <= 0) return out;
    const size_t frames = static_cast<size_t>(format.rate) * static_cast<size_t>(ms) / 1000;
    // At 48000 Hz the fade is 240 frames. A tone too short for two fades uses half its length for
    // each, so the rise and the fall never overlap; with no fade at all neither division below is
    // reached.
    const size_t fade = std::min(frames / 2, static_cast<size_t>(format.rate) / 200);  // 5 ms
    out.samples.resize(frames * static_cast<size_t>(format.channels));
    // The peak is about 13107, so two tones at once still fit in 16 bits, while three peaks
    // together would be clamped in a mix.
    constexpr double kAmplitude = 0.4 * 32767;
    for (size_t i = 0; i < frames; ++i) {
        double gain = 1.0;
        if (i < fade) gain = static_cast<double>(i) / static_cast<double>(fade);
        if (frames - 1 - i < fade)
            gain = static_cast<double>(frames - 1 - i) / static_cast<double>(fade);
        const double v = kAmplitude * gain *
                         std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / format.rate);
        for (int ch = 0; ch < format.channels; ++ch)
            out.samples[i * static_cast<size_t>(format.channels) + static_cast<size_t>(ch)] =
                static_cast<int16_t>(std::lround(v));
    }
    return out;
}

}  // namespace wk
