/*
 * Drives a camera panel without a real camera, network or clock. SetUp puts the fake clock, the
 * sender factory, the peer hook and the free-space source into global state, and TearDown takes
 * them out once the camera is gone. In between, a test calls MakeCamera and then Feed, which
 * advances the clock, hands over a drawn frame and, if asked, runs the detection timer. The free
 * functions at the end read clips and pictures back, mostly through external programs.
 */
#include "tests/recording/camera_fixture.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "app/core/globals.h"
#include "app/core/media.h"
#include "camera/main_window_port.h"
#include "platform/capture/synthetic_pattern.h"
#include "remote/peer_api.h"

namespace wk::test {

namespace fs = std::filesystem;

int FakeFtp::SendFileAsync(const std::string& name, const std::string& localDir,
                           const std::string& remoteDir) {
    std::lock_guard lock(mu);
    // A refused job is not recorded, so sends lists accepted jobs only. With staysBusy the first
    // job blocks later ones until busy is cleared, as StopThread does.
    if (busy) return -1;
    // The file is looked up now because it may be gone when the test checks. The two parts are
    // joined without a separator, so localDir must end in one.
    sends.push_back(
        {name, localDir, remoteDir, fs::exists(localDir + name), std::this_thread::get_id()});
    if (staysBusy) busy = true;
    return 0;
}

void FakeFtp::CheckTimeout(double) {
    std::lock_guard lock(mu);
    checks.push_back(std::this_thread::get_id());
}

std::vector<SendCall> FakeFtp::Sends() const {
    // The caller gets a copy made under the lock and can read it while another thread sends.
    std::lock_guard lock(mu);
    return sends;
}

std::vector<std::thread::id> FakeFtp::Checks() const {
    std::lock_guard lock(mu);
    return checks;
}

int FakeEmail::Send(const std::string& text, const std::string& picture) {
    sends.emplace_back(text, picture);
    // Stays in step with sends: entry i says whether the picture of send i existed during that
    // call.
    pictureExisted.push_back(fs::exists(picture));
    return result;
}

std::chrono::system_clock::time_point TestEpoch() {
    return std::chrono::system_clock::time_point(std::chrono::seconds(1709294400));
}

void CameraFixture::SetUp() {
    ExeDirFixture::SetUp();
    SetCurrentClock(&clock_);
    Form1 = nullptr;
    SenderFactory factory;
    factory.ftp = [this](int kind, int camera) {
        auto c = std::make_unique<FakeFtp>();
        // A borrowed pointer: the factory's caller owns the channel, so Ftp() is valid only while
        // that owner keeps it. The key is camera first, then kind, and a new channel for the same
        // pair replaces the entry.
        ftp_[{camera, kind}] = c.get();
        return c;
    };
    factory.email = [this](int, int camera) {
        auto c = std::make_unique<FakeEmail>();
        email_[camera] = c.get();
        return c;
    };
    factory.sms = [this](int, int camera) {
        auto c = std::make_unique<FakeSms>();
        sms_[camera] = c.get();
        return c;
    };
    SetSenderFactory(factory);
    SetPeerSendHook([this](uint32_t type, uint32_t camera, uint64_t value, const void* data,
                           uint32_t size) {
        std::lock_guard lock(peerMu_);
        // The bytes are copied, since data is only lent for the call.
        peer_.push_back({type, camera, value, std::string(static_cast<const char*>(data), size)});
    });
    // Plenty of room unless a test says otherwise.
    SetFreeSpaceSource([](const std::string&) { return int64_t{1} << 40; });
    script_.overlay = false;
    script_.steps = {{false, 1000, false}};
}

void CameraFixture::TearDown() {
    // The camera goes first, while the window it was built on and the clock and hooks reset below
    // are still in place.
    cam_.reset();
    window_.reset();
    ProcessEvents();
    SetSenderFactory({});
    SetPeerSendHook({});
    ResetMediaHooks();
    SetCurrentClock(nullptr);
    ExeDirFixture::TearDown();
}

TObrazKam& CameraFixture::MakeCamera(int index) {
    window_ = std::make_unique<QWidget>();
    window_->resize(640, 480);
    cam_ = std::make_unique<TObrazKam>(window_.get(), index);
    cam_->Running = true;
    cam_->SetLiveChecked(true);
    cam_->ResetRecording();
    return *cam_;
}

void CameraFixture::UseCompressor(TObrazKam& cam, int width, int height, int fps) {
    std::string text;
    const BitmapInfoHeader header = MakeDibHeader(width, height, MakeFourCC('M', 'P', '4', '3'));
    // A failed ASSERT leaves only this function: Compression stays off, but the calling test goes
    // on.
    ASSERT_EQ(cam.InitCompressor(header, fps, cam.CodecQuality, 1, text), 0) << text;
    cam.Compression = true;
}

void CameraFixture::SetRecording(TObrazKam& cam, int mode, double fps) {
    cam.RecordMode = static_cast<uint8_t>(mode);
    cam.RecordFps = fps;
    // Milliseconds between recorded frames, 200 at 5 frames a second. It is derived from
    // RecordFps, so the two must change together.
    cam.RecordInterval = 1000.0 / fps;
}

void CameraFixture::Frame(TObrazKam& cam) {
    frame_.SetSize(width_, height_);
    DrawSyntheticFrame(frame_, script_, frameNo_, 25, cam.CameraNumber(), clock_.Now());
    VideoFrame f;
    f.bitmap = frame_.View();
    f.sequence = static_cast<uint64_t>(frameNo_++);
    cam.SimpleGraberBuffer(f);
}

void CameraFixture::Feed(TObrazKam& cam, int ms, const MotionAt& motionAt, bool detect,
                         int captureFps) {
    // Whole milliseconds: 25 frames a second give 40, so 10000 ms hand over 250 frames. captureFps
    // must lie between 1 and 1000, as a step of 0 would never end the loop.
    const int step = 1000 / captureFps;
    uint32_t lastDetection = clock_.TickCount();
    for (int t = step; t <= ms; t += step) {
        clock_.Advance(std::chrono::milliseconds(step));
        fedMs_ += step;
        // Set before the frame, so the camera sees both together. fedMs_ runs on across calls, so
        // a second Feed does not start again at 0.
        if (motionAt) cam.Motion = motionAt(fedMs_);
        Frame(cam);
        // At 40 ms a step this is true on every fifth frame, and the timer runs after that frame
        // was handed over.
        if (detect && TicksElapsed(clock_.TickCount(), lastDetection, 200)) {
            lastDetection = clock_.TickCount();
            cam.TimerDRTimer();
        }
    }
}

void CameraFixture::SetTick(uint32_t tick) {
    // The clock only moves forward, so a lower tick is reached by wrapping: from 1000 to 500 it
    // advances 4294966796 ms. The next line puts the wall clock back after that jump.
    clock_.Advance(std::chrono::milliseconds(static_cast<uint32_t>(tick - clock_.TickCount())));
    clock_.SetNow(TestEpoch());
}

std::vector<PeerCall> CameraFixture::PeerCalls() {
    std::lock_guard lock(peerMu_);
    return peer_;
}

std::vector<fs::path> CameraFixture::Clips() const {
    std::vector<fs::path> clips;
    // Without a recording the folder may not exist, and directory_iterator would throw.
    if (fs::exists(FilmsDir))
        for (const auto& e : fs::directory_iterator(FilmsDir))
            if (e.path().extension() == ".avi") clips.push_back(e.path());
    std::sort(clips.begin(), clips.end());
    return clips;
}

void CameraFixture::ProcessEvents() {
    QCoreApplication::processEvents();
}

uint32_t AviHeaderFrames(const fs::path& clip) {
    std::ifstream f(clip, std::ios::binary);
    char b[4] = {};
    // The total stands 48 bytes in: 12 for the RIFF header, 12 for the list header, 8 for the avih
    // chunk header and 16 for the four fields before it.
    f.seekg(48);
    f.read(b, 4);
    uint32_t n = 0;
    std::memcpy(&n, b, 4);
    // A missing or short file leaves the stream failed and gives 0, just like a header that says
    // 0.
    return f ? n : 0;
}

std::map<std::string, std::string> Probe(const fs::path& clip) {
    if (!HaveFfmpeg()) return {};
    auto values = ProbeStream(clip);
    // Failure becomes an empty map, so callers test for that before using at(), which throws on a
    // missing key.
    if (values.count("error")) return {};
    return values;
}

void ExpectDecodedFrames(const fs::path& clip, uint32_t frames) {
    if (!HaveProgram("ffprobe")) return;
    const auto probe = Probe(clip);
    ASSERT_TRUE(probe.count("nb_read_frames")) << clip << " does not open";
    EXPECT_EQ(probe.at("nb_read_frames"), std::to_string(frames)) << clip;
}

std::vector<int> ProbeKeyFrames(const fs::path& clip) {
    std::vector<int> keys;
    const std::string out = RunCommand(
        "ffprobe -v error -select_streams v:0 -show_entries frame=key_frame -of csv=p=0 " +
        Quote(clip) + " 2>/dev/null");
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line))
        if (!line.empty()) keys.push_back(std::stoi(line));
    return keys;
}

std::string PictureSize(const std::string& converter, const fs::path& file) {
    if (!HaveProgram(converter) || !HaveProgram("pnmfile")) return "";
    int rc = 0;
    const std::string out =
        RunCommand(converter + " " + Quote(file) + " 2>/dev/null | pnmfile 2>/dev/null", &rc);
    // "stdin:\tPPM raw, 320 by 240  maxval 255"
    const auto by = out.find(" by ");
    if (rc != 0 || by == std::string::npos) return "";
    // Searching back from " by " finds the comma just before the width. The sample line yields 320
    // and 240, since reading a number stops at the blank before maxval.
    const auto comma = out.rfind(", ", by);
    std::istringstream w(out.substr(comma + 2, by - comma - 2)), h(out.substr(by + 4));
    int width = 0, height = 0;
    w >> width;
    h >> height;
    return std::to_string(width) + " " + std::to_string(height);
}

}  // namespace wk::test
