/*
 * Records audio in memory: Open starts a new stream, Write appends to the last one and Close marks
 * how it ended, all under one mutex.
 */
#include "tests/support/recording_sink.h"

namespace wk {

bool RecordingSink::Available() {
    std::lock_guard lock(mu_);
    return available_;
}

bool RecordingSink::Open(const AudioFormat& format) {
    std::lock_guard lock(mu_);
    // Checked only here, so a stream already open goes on accepting samples after either switch
    // changes.
    if (openFails_ || !available_) return false;
    streams_.push_back({format, {}, false});
    open_ = true;
    return true;
}

bool RecordingSink::Write(const int16_t* samples, size_t frames) {
    std::lock_guard lock(mu_);
    if (!open_) return false;
    Stream& s = streams_.back();
    // Samples are interleaved: 480 frames in stereo append 960 values.
    s.samples.insert(s.samples.end(), samples,
                     samples + frames * static_cast<size_t>(s.format.channels));
    return true;
}

void RecordingSink::Close(bool drain) {
    std::lock_guard lock(mu_);
    // A second Close must not overwrite the flag of a stream already closed.
    if (open_) streams_.back().drained = drain;
    open_ = false;
}

std::vector<RecordingSink::Stream> RecordingSink::Streams() const {
    std::lock_guard lock(mu_);
    return streams_;
}

bool RecordingSink::IsOpen() const {
    std::lock_guard lock(mu_);
    return open_;
}

void RecordingSink::SetAvailable(bool available) {
    std::lock_guard lock(mu_);
    available_ = available;
}

void RecordingSink::SetOpenFails(bool fails) {
    std::lock_guard lock(mu_);
    openFails_ = fails;
}

}  // namespace wk
