/*
 * Plays 16-bit interleaved sound through ALSA. A stream is one PCM handle: Open makes and
 * configures it, Write feeds it until the whole buffer is taken, and Close plays out or drops the
 * rest and frees it. MakeSystemSink picks between this sink and the silent one.
 */
#include <alsa/asoundlib.h>

#include <cstdlib>
#include <mutex>

#include "platform/audio/audio_sink.h"

namespace wk {
namespace {

// alsa-lib reports a missing card on stderr; a PC without sound is normal
// here and the caller learns it from the result.
void QuietAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

// The error handler is global to alsa-lib, so one installation serves every sink.
void InstallQuietHandler() {
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(QuietAlsaErrors); });
}

struct PcmCloser {
    void operator()(snd_pcm_t* pcm) const { snd_pcm_close(pcm); }
};
using PcmHandle = std::unique_ptr<snd_pcm_t, PcmCloser>;

// Opening without waiting: a device held by another program must not hang
// the sound thread; writes then block as usual.
PcmHandle OpenPcm(const std::string& device) {
    snd_pcm_t* raw = nullptr;
    if (snd_pcm_open(&raw, device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        return nullptr;
    PcmHandle pcm(raw);
    // Back to blocking mode, which Write relies on to be paced by the device. An early return
    // closes the handle through PcmCloser.
    if (snd_pcm_nonblock(pcm.get(), 0) < 0) return nullptr;
    return pcm;
}

class AlsaSink : public AudioSink {
  public:
    explicit AlsaSink(std::string device) : device_(std::move(device)) { InstallQuietHandler(); }

    // Opens a handle of its own and closes it at once; pcm_ is not touched, so a stream in use by
    // the worker is left alone.
    bool Available() override { return OpenPcm(device_) != nullptr; }

    bool Open(const AudioFormat& format) override {
        // The old stream is closed before the new open, as a device that admits one user would
        // refuse the second handle.
        pcm_.reset();
        PcmHandle pcm = OpenPcm(device_);
        if (!pcm) return false;
        constexpr unsigned kLatencyUs = 100000;
        if (snd_pcm_set_params(pcm.get(), SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED,
                               static_cast<unsigned>(format.channels),
                               static_cast<unsigned>(format.rate), 1, kLatencyUs) < 0)
            return false;
        pcm_ = std::move(pcm);
        channels_ = format.channels;
        return true;
    }

    bool Write(const int16_t* samples, size_t frames) override {
        if (!pcm_) return false;
        // ALSA may take only part of the buffer. If 300 of 480 stereo frames are taken, samples
        // moves on by 600 values and 180 frames remain. After a recovery the same samples are
        // offered again.
        while (frames > 0) {
            const snd_pcm_sframes_t n =
                snd_pcm_writei(pcm_.get(), samples, static_cast<snd_pcm_uframes_t>(frames));
            if (n < 0) {
                // Underruns and suspends are recovered; anything else ends the stream.
                if (snd_pcm_recover(pcm_.get(), static_cast<int>(n), 1) < 0) return false;
                continue;
            }
            frames -= static_cast<size_t>(n);
            samples += static_cast<size_t>(n) * static_cast<size_t>(channels_);
        }
        return true;
    }

    void Close(bool drain) override {
        if (!pcm_) return;
        if (drain)
            snd_pcm_drain(pcm_.get());
        else
            snd_pcm_drop(pcm_.get());
        pcm_.reset();
    }

  private:
    std::string device_;
    PcmHandle pcm_;
    int channels_ = 2;
};

}  // namespace

std::unique_ptr<AudioSink> MakeAlsaSink(const std::string& device) {
    return std::make_unique<AlsaSink>(device);
}

std::unique_ptr<AudioSink> MakeSystemSink() {
    const char* device = std::getenv("WK_AUDIO_DEVICE");
    // A variable that is set but empty counts as unset.
    const std::string name = (device && *device) ? device : "default";
    if (name == "none") return std::make_unique<SilentSink>();
    return MakeAlsaSink(name);
}

}  // namespace wk
