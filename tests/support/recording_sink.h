#pragma once
// An audio sink that keeps what it was given, for the tests.
#include <mutex>
#include <vector>

#include "platform/audio/audio_sink.h"

namespace wk {

// Keeps every stream it was given, for tests. Accepts at once, so a stream
// holds exactly the sounds that played, back to back, when the test waits
// for the output to fall idle between plays.
class RecordingSink : public AudioSink {
  public:
    struct Stream {
        AudioFormat format;
        std::vector<int16_t> samples;
        bool drained = false;
    };

    explicit RecordingSink(bool available = true) : available_(available) {}
    bool Available() override;
    bool Open(const AudioFormat& format) override;
    bool Write(const int16_t* samples, size_t frames) override;
    void Close(bool drain) override;

    // Copies of the streams so far, the open one last.
    std::vector<Stream> Streams() const;
    bool IsOpen() const;
    void SetAvailable(bool available);
    // Makes the next Open calls fail, as a device that went away.
    void SetOpenFails(bool fails);

  private:
    mutable std::mutex mu_;
    bool available_;
    bool openFails_ = false;
    bool open_ = false;
    std::vector<Stream> streams_;
};

}  // namespace wk
