#pragma once
// Sounds in memory: signed 16-bit PCM, interleaved, at any rate. WAV files
// of 8- or 16-bit PCM, mono or stereo, are decoded into this form; the
// output converts them to its own rate and channel count.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wk {

struct AudioFormat {
    int rate = 48000;
    int channels = 2;
    bool operator==(const AudioFormat&) const = default;
};

struct PcmSound {
    AudioFormat format;
    std::vector<int16_t> samples;  // frames * channels values

    size_t Frames() const {
        return format.channels > 0 ? samples.size() / static_cast<size_t>(format.channels) : 0;
    }
};

// Decodes a RIFF WAVE file held in bytes. False with a reason in *error when
// it is not a WAV file of PCM this program plays (8/16 bit, 1/2 channels).
// A data chunk that claims more bytes than the file holds is cut to what is
// there, as most players do.
bool DecodeWav(std::string_view bytes, PcmSound* out, std::string* error);
// Reads and decodes a WAV file.
bool LoadWavFile(const std::string& path, PcmSound* out, std::string* error);

// The sound at another rate and channel count (linear interpolation; mono is
// copied to both channels, stereo is averaged to mono).
PcmSound ConvertPcm(const PcmSound& in, const AudioFormat& to);

// A sine tone of hz for ms, with short fades so it starts and ends without a
// click.
PcmSound MakeTone(int hz, int ms, const AudioFormat& format);

}  // namespace wk
