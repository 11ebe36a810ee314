/*
 * Provides cameras that draw their own frames, paced by the steady clock or as fast as they are
 * read. The back end lists them as "synthetic:N" and parses that path again to open one. In a
 * source, mutex_ guards the format, the flags and the schedule, while drawing runs outside it so
 * that Interrupt and the control calls need not wait. The drawing state belongs to the single
 * thread that calls ReadFrame, and a seal on the bitmap tells whether last time's picture can be
 * reused.
 */
#include "platform/capture/synthetic_camera.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>

#include "platform/capture/capture_error.h"
#include "platform/capture/synthetic_pattern.h"
#include "platform/sync/clock.h"

namespace wk {
namespace {

constexpr int64_t kDefaultFrameTime = kFrameTimeUnitsPerSecond / 25;
// Integer division gives 166666, a touch faster than 60 fps; the default is 400000 (40 ms) and the
// longest is 10 seconds per frame.
constexpr int64_t kMinFrameTime = kFrameTimeUnitsPerSecond / 60;
constexpr int64_t kMaxFrameTime = kFrameTimeUnitsPerSecond * 10;
const char kPathPrefix[] = "synthetic:";

// With WK_SYNTH_STATS set to a folder, each camera keeps a file there,
// "camera-N", rewritten about once a second: the frames it handed out and
// the frames it skipped because its reader fell behind, so a benchmark can
// tell frames lost at the source from frames lost later.
class SyntheticStats {
  public:
    // Null when the variable is unset or empty, which turns the statistics off for this camera.
    static std::unique_ptr<SyntheticStats> FromEnvironment(int number) {
        const char* dir = std::getenv("WK_SYNTH_STATS");
        if (!dir || !*dir) return nullptr;
        return std::make_unique<SyntheticStats>(std::filesystem::path(dir) /
                                                ("camera-" + std::to_string(number)));
    }
    explicit SyntheticStats(std::filesystem::path file) : file_(std::move(file)) {}
    // Records the frames counted since the last periodic write, so short runs leave correct totals
    // too.
    ~SyntheticStats() { Write(); }

    // The reading thread, once per frame handed out.
    void Count(uint64_t skipped) {
        ++produced_;
        // The caller passes a running total, so it replaces the old value and is not added to it.
        skipped_ = skipped;
        const auto now = std::chrono::steady_clock::now();
        if (now - written_ < std::chrono::seconds(1)) return;
        written_ = now;
        Write();
    }

  private:
    // Writes a side file and renames it over the real one, so a reader polling the file does not
    // find it half written. The inner block closes the stream before the rename. Failures are
    // dropped, because statistics must not disturb capture.
    void Write() const {
        std::filesystem::path part = file_;
        part += ".part";
        {
            std::ofstream out(part, std::ios::trunc);
            out << "produced " << produced_ << "\nskipped " << skipped_ << "\n";
            if (!out) return;
        }
        std::error_code ec;
        std::filesystem::rename(part, file_, ec);
    }

    std::filesystem::path file_;
    uint64_t produced_ = 0;
    uint64_t skipped_ = 0;
    std::chrono::steady_clock::time_point written_{};
};

// Seals are unique across all synthetic cameras, so one never takes another's
// picture for its own.
uint64_t NextSeal() {
    // Starts at 1 because a source uses 0 to mean that it has drawn nothing yet.
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1);
}

class SyntheticSource : public VideoSource {
  public:
    SyntheticSource(int number, SyntheticScript script)
        : number_(number),
          script_(std::move(script)),
          stats_(SyntheticStats::FromEnvironment(number)) {
        device_.friendlyName = "Synthetic Camera " + std::to_string(number);
        device_.path = kPathPrefix + std::to_string(number);
        device_.busInfo = "synthetic";
        device_.kind = DeviceKind::Synthetic;
        // Entry 2 is 320x240 at 25 fps, so changing the order of the size table changes this
        // default.
        format_ = SyntheticMediaTypes()[2];
    }

    const DeviceInfo& Device() const override { return device_; }
    std::vector<MediaType> MediaTypes() override { return SyntheticMediaTypes(); }

    int SetFormat(const MediaType& type) override {
        std::lock_guard lock(mutex_);
        // The format may not change while streaming, since the frame schedule is computed from it.
        if (streaming_) return kCaptureDeviceBusy;
        for (const MediaType& t : SyntheticMediaTypes()) {
            if (t.width != type.width || t.height != type.height) continue;
            // A pixelFormat of 0 accepts whatever the camera has. Each size occurs once in the
            // list, so a mismatch here ends the search and the format is refused.
            if (type.pixelFormat != 0 && type.pixelFormat != t.pixelFormat) break;
            // A request without a frame time keeps the current rate across a size change; one of
            // 100000 is clamped up to 166666.
            const int64_t keep = format_.avgTimePerFrame;
            format_ = t;
            format_.avgTimePerFrame =
                type.avgTimePerFrame > 0
                    ? std::clamp(type.avgTimePerFrame, kMinFrameTime, kMaxFrameTime)
                    : keep;
            return kCaptureOk;
        }
        return kCaptureFormatRefused;
    }

    MediaType CurrentFormat() override {
        std::lock_guard lock(mutex_);
        return format_;
    }

    int StartStreaming() override {
        std::lock_guard lock(mutex_);
        streaming_ = true;
        // An Interrupt left over from an earlier session would otherwise cut short the first read.
        interrupted_ = false;
        // The first frame is due at once rather than one interval later.
        next_ = std::chrono::steady_clock::now();
        return kCaptureOk;
    }

    // Waits until the next frame is due, then takes its number and format under the lock and draws
    // without it. Returns kCaptureInterrupted after Interrupt or when not streaming, and
    // kCaptureTimeout if the frame is not due within timeoutMs. In fast mode there is no wait and
    // the timeout plays no part.
    int ReadFrame(DibBitmap& frame, double* sampleTime, int timeoutMs) override {
        std::unique_lock lock(mutex_);
        if (!streaming_) return kCaptureInterrupted;
        // Frame times are 100-ns units, so 400000 becomes 40,000,000 ns.
        const auto interval = std::chrono::nanoseconds(format_.avgTimePerFrame * 100);
        if (!script_.fast) {
            const auto limit =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
            const auto until = std::min(next_, limit);
            wake_.wait_until(lock, until, [&] { return interrupted_; });
            if (interrupted_) {
                // Each interrupt is used up by one read; leaving the flag set would make every
                // later read fail.
                interrupted_ = false;
                return kCaptureInterrupted;
            }
            // next_ is left alone on a timeout, so repeated calls keep waiting for the same frame;
            // this is how a 10-second interval works with 500 ms waits.
            if (std::chrono::steady_clock::now() < next_) return kCaptureTimeout;
            // Advancing from the due time, not from the present, keeps small delays from adding up
            // to a slower rate.
            next_ += interval;
            // A consumer that fell far behind does not get a burst of frames:
            // the ones it missed are skipped, and counted.
            const auto now = std::chrono::steady_clock::now();
            // Up to four intervals of delay are caught up without waiting. At 40 ms, being 200 ms
            // behind exceeds the 160 ms limit, so five frames are counted as skipped and the
            // schedule restarts now.
            if (next_ < now - 4 * interval) {
                skipped_ += static_cast<uint64_t>((now - next_) / interval);
                next_ = now;
            }
        } else if (interrupted_) {
            interrupted_ = false;
            return kCaptureInterrupted;
        }
        // Skipped frames do not use up numbers, so the picture number and the sample time advance
        // by one frame per successful read.
        const int64_t n = counter_++;
        const double fps = FpsFromFrameTime(format_.avgTimePerFrame);
        const MediaType fmt = format_;
        // Copied because skipped_ is guarded by the mutex, while the statistics may write a file
        // and should do that unlocked.
        const uint64_t skipped = skipped_;
        lock.unlock();
        if (stats_) stats_->Count(skipped);

        frame.SetSize(fmt.width, fmt.height);  // a new size breaks the seal
        // Only what moves is drawn again, and only while the frame provably
        // still holds the picture drawn last: the same pixels, untouched
        // since (a write through the bitmap breaks the seal).
        const bool holdsLast =
            seal_ != 0 && frame.SealedWith() == seal_ && frame.View().bits == drawnBits_;
        // The old damage goes in as the parts to repair and the new damage comes out in the same
        // object; a null pointer asks for a full redraw.
        DrawSyntheticFrame(frame, script_, n, fps, number_, CurrentClock().Now(),
                           holdsLast ? &damage_ : nullptr, &damage_);
        // A fresh seal goes on after drawing, because the drawing itself writes to the bitmap.
        seal_ = NextSeal();
        frame.Seal(seal_);
        drawnBits_ = frame.View().bits;
        // Stream time follows from the frame number, not the clock: frame 50 at 25 fps is at 2.0
        // seconds.
        if (sampleTime) *sampleTime = static_cast<double>(n) / fps;
        return kCaptureOk;
    }

    void Interrupt() override {
        std::lock_guard lock(mutex_);
        // Set under the lock so a reader about to wait cannot miss it. With no reader waiting it
        // stays set and ends the next read.
        interrupted_ = true;
        wake_.notify_all();
    }

    void StopStreaming() override {
        std::lock_guard lock(mutex_);
        streaming_ = false;
    }

  private:
    int number_;
    SyntheticScript script_;
    DeviceInfo device_;
    std::mutex mutex_;
    std::condition_variable wake_;
    MediaType format_;
    bool streaming_ = false;
    bool interrupted_ = false;
    // Not reset by StartStreaming, so numbers and sample times continue after a stop and restart.
    int64_t counter_ = 0;
    uint64_t skipped_ = 0;  // frames whose time passed while the reader was away
    std::unique_ptr<SyntheticStats> stats_;
    std::chrono::steady_clock::time_point next_;
    // What the reading thread drew last: its seal, pixels and changing parts.
    uint64_t seal_ = 0;
    const uint8_t* drawnBits_ = nullptr;
    SyntheticDamage damage_;
};

}  // namespace

std::vector<MediaType> SyntheticMediaTypes() {
    // The position in this table is the format's index in the list, so new sizes belong at the
    // end.
    static const int32_t kSizes[][2] = {{160, 120}, {176, 144}, {320, 240}, {352, 288},
                                        {640, 480}, {800, 600}, {1280, 720}};
    std::vector<MediaType> types;
    for (const auto& s : kSizes) {
        MediaType t;
        t.pixelFormat = V4L2_PIX_FMT_BGR24;
        t.compression = 0;
        t.bitCount = 24;
        t.width = s[0];
        t.height = s[1];
        t.avgTimePerFrame = kDefaultFrameTime;
        t.minTimePerFrame = kMinFrameTime;
        t.maxTimePerFrame = kMaxFrameTime;
        types.push_back(t);
    }
    return types;
}

std::unique_ptr<VideoSource> OpenSyntheticCamera(int cameraNumber, const SyntheticScript& script) {
    return std::make_unique<SyntheticSource>(cameraNumber, script);
}

// Here the scripts only supply the camera count, as Open reads each script from the environment; a
// negative count gives no cameras.
SyntheticBackend::SyntheticBackend(int count) : fromEnvironment_(true) {
    scripts_.resize(static_cast<size_t>(std::max(0, count)));
}

SyntheticBackend::SyntheticBackend(std::vector<SyntheticScript> scripts)
    : scripts_(std::move(scripts)) {}

std::vector<DeviceInfo> SyntheticBackend::ListDevices() {
    std::vector<DeviceInfo> list;
    for (size_t i = 0; i < scripts_.size(); ++i) {
        DeviceInfo d;
        // Camera numbers start at 1, and the name and path match those the opened source reports.
        d.friendlyName = "Synthetic Camera " + std::to_string(i + 1);
        d.path = kPathPrefix + std::to_string(i + 1);
        d.busInfo = "synthetic";
        d.kind = DeviceKind::Synthetic;
        list.push_back(d);
    }
    return list;
}

std::unique_ptr<VideoSource> SyntheticBackend::Open(const DeviceInfo& device, int* error) {
    const std::string& p = device.path;
    // The array size includes the terminating zero, which is not part of the prefix.
    const size_t prefix = sizeof kPathPrefix - 1;
    int number = 0;
    if (p.compare(0, prefix, kPathPrefix) == 0) {
        // The bound keeps the number from overflowing on a long run of digits. A character that is
        // not a digit, as in "synthetic:2x", resets it to 0, which the range check below rejects.
        for (size_t i = prefix; i < p.size() && number < 1000; ++i) {
            if (p[i] < '0' || p[i] > '9') {
                number = 0;
                break;
            }
            number = number * 10 + (p[i] - '0');
        }
    }
    if (number < 1 || number > static_cast<int>(scripts_.size())) {
        if (error) *error = kCaptureNoDevice;
        return nullptr;
    }
    if (error) *error = kCaptureOk;
    // Read anew at each open, so a changed environment takes effect the next time the camera is
    // opened.
    const SyntheticScript script = fromEnvironment_ ? SyntheticScript::FromEnvironment(number)
                                                    : scripts_[static_cast<size_t>(number - 1)];
    return OpenSyntheticCamera(number, script);
}

}  // namespace wk
