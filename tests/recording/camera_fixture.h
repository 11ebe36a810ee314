#pragma once
// A camera panel fed by hand: a fake clock, synthetic frames handed straight
// to the frame handler, the detection timer run every 200 ms of fake time,
// and sender channels and a peer link that record what they are asked.
#include <gtest/gtest.h>

#include <QWidget>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "camera/obraz_kam.h"
#include "notify/sender_channels.h"
#include "platform/capture/synthetic_script.h"
#include "platform/codec/dib.h"
#include "platform/sync/clock.h"
#include "tests/support/temp_dir.h"
#include "tests/video/avi_probe.h"

namespace wk::test {

struct SendCall {
    std::string name, localDir, remoteDir;
    bool fileExisted = false;  // the file was there when the job was handed over
    std::thread::id thread;
};

class FakeFtp : public FtpChannel {
  public:
    int SendFile(const std::string&, const std::string&, const std::string&, bool) override {
        return -1;
    }
    int SendFileAsync(const std::string& name, const std::string& localDir,
                      const std::string& remoteDir) override;
    int TestConnection() override { return 0; }
    int Disconnect() override { return 0; }
    void StopThread(uint32_t) override { busy = false; }
    void CheckTimeout(double) override;
    bool Busy() const override { return busy; }

    std::atomic<bool> busy{false};
    bool staysBusy = false;  // a job keeps the channel busy
    mutable std::mutex mu;
    std::vector<SendCall> sends;
    std::vector<std::thread::id> checks;  // threads the time-out checks ran on
    std::vector<SendCall> Sends() const;
    std::vector<std::thread::id> Checks() const;
};

class FakeEmail : public EmailChannel {
  public:
    int Send(const std::string& text, const std::string& picture) override;
    void StopThread(uint32_t) override {}
    void CheckTimeout(double) override { ++checks; }
    bool Busy() const override { return busy; }

    bool busy = false;
    int result = 0;
    int checks = 0;
    std::vector<std::pair<std::string, std::string>> sends;  // text, picture
    std::vector<bool> pictureExisted;
};

class FakeSms : public SmsChannel {
  public:
    int Send(const std::string& text) override {
        sends.push_back(text);
        return 0;
    }
    void StopThread(uint32_t) override {}
    void CheckTimeout(double) override { ++checks; }
    bool Busy() const override { return busy; }

    bool busy = false;
    int checks = 0;
    std::vector<std::string> sends;
};

struct PeerCall {
    uint32_t type = 0, camera = 0;
    uint64_t value = 0;
    std::string data;
};

// 2024-03-01 12:00:00 UTC, the wall time at which every test starts.
std::chrono::system_clock::time_point TestEpoch();

class CameraFixture : public ExeDirFixture {
  protected:
    void SetUp() override;
    void TearDown() override;

    // A live, running camera of the given index in a window of its own.
    TObrazKam& MakeCamera(int index = 0);
    // MP43 at the frame size; Compression on. Fails the test when it does not start.
    void UseCompressor(TObrazKam& cam, int width, int height, int fps = 5);
    void SetRecording(TObrazKam& cam, int mode, double fps = 5.0);

    // Hands the frames of `ms` milliseconds at captureFps to the frame
    // handler, the clock moving before each. motionAt, when given, sets
    // Motion for the frame at a time (ms since fedMs_ was 0); with detect
    // the detector runs every 200 ms on the synthetic script's frames.
    using MotionAt = std::function<bool(int64_t atMs)>;
    void Feed(TObrazKam& cam, int ms, const MotionAt& motionAt = {}, bool detect = false,
              int captureFps = 25);
    // Moves the tick counter to tick; the wall clock starts at TestEpoch().
    void SetTick(uint32_t tick);
    // One frame of the synthetic camera now.
    void Frame(TObrazKam& cam);

    FakeFtp& Ftp(int kind, int camera = 0) { return *ftp_.at({camera, kind}); }
    FakeEmail& Email(int camera = 0) { return *email_.at(camera); }
    FakeSms& Sms(int camera = 0) { return *sms_.at(camera); }
    std::vector<PeerCall> PeerCalls();

    // The clips in FilmsDir by name.
    std::vector<std::filesystem::path> Clips() const;
    // Runs queued calls to the GUI thread.
    static void ProcessEvents();

    FakeClock clock_{1000, TestEpoch()};
    SyntheticScript script_;
    int width_ = 64, height_ = 48;
    int64_t frameNo_ = 0;
    int64_t fedMs_ = 0;
    DibBitmap frame_;
    std::unique_ptr<QWidget> window_;
    std::unique_ptr<TObrazKam> cam_;
    std::map<std::pair<int, int>, FakeFtp*> ftp_;
    std::map<int, FakeEmail*> email_;
    std::map<int, FakeSms*> sms_;
    std::mutex peerMu_;
    std::vector<PeerCall> peer_;
};

// ---- Reading what was written ----

// Frames the AVI header says the clip holds (its main header's total).
uint32_t AviHeaderFrames(const std::filesystem::path& clip);
// ffprobe's view of the first video stream, key=value; empty when ffprobe
// is missing or the file does not open.
std::map<std::string, std::string> Probe(const std::filesystem::path& clip);
// ffprobe decodes exactly `frames` frames of the clip (nothing to check
// without ffprobe).
void ExpectDecodedFrames(const std::filesystem::path& clip, uint32_t frames);
// Key-frame flags of every decoded frame.
std::vector<int> ProbeKeyFrames(const std::filesystem::path& clip);
// "width height" of a picture as netpbm reads it through the named
// converter to PNM ("djpeg", "giftopnm", "wbmptopbm"); "" on failure.
std::string PictureSize(const std::string& converter, const std::filesystem::path& file);

}  // namespace wk::test
