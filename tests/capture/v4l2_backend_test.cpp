// The V4L2 back end on the in-process fake driver.
#include "platform/capture/v4l2_backend.h"

#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include "platform/capture/capture_error.h"
#include "platform/capture/crossbar.h"
#include "platform/capture/synthetic_pattern.h"
#include "tests/capture/capture_test_util.h"
#include "tests/support/fake_v4l2.h"

namespace wk {
namespace {

// With pacing off the fake delivers frames without waiting out their interval, which keeps the
// tests fast. The other settings stay at the fake's defaults, such as 320x240 as the first size
// and 30 fps as the first rate.
FakeV4l2Config Camera(uint32_t pixelFormat = V4L2_PIX_FMT_YUYV) {
    FakeV4l2Config c;
    c.card = "USB Camera";
    c.formats[0].pixelFormat = pixelFormat;
    c.paced = false;
    return c;
}

// Only the first input has a tuner, but all three offer PAL and NTSC, so standards can be tested
// on an input without a tuner.
FakeV4l2Config TvCard() {
    FakeV4l2Config c;
    c.card = "TV Card";
    c.inputs = {{"Television", true, V4L2_STD_PAL | V4L2_STD_NTSC},
                {"Composite1", false, V4L2_STD_PAL | V4L2_STD_NTSC},
                {"S-Video", false, V4L2_STD_PAL | V4L2_STD_NTSC}};
    c.paced = false;
    return c;
}

class V4l2BackendTest : public ::testing::Test {
  protected:
    // Every call goes through the same io_, so two opens of one path are two users of one device.
    // The busy checks depend on that.
    std::unique_ptr<VideoSource> Open(const std::string& path, int* err = nullptr) {
        int e = 0;
        auto s = OpenV4l2Device(path, io_, &e);
        if (err) *err = e;
        return s;
    }
    std::shared_ptr<FakeV4l2Io> io_ = std::make_shared<FakeV4l2Io>();
};

TEST_F(V4l2BackendTest, ListsCaptureNodesByNodeNumberOnly) {
    FakeV4l2Config meta = Camera();
    meta.card = "Metadata";
    // This node can stream but has no video capture capability, so it must not be listed although
    // its name fits.
    meta.capabilities = V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING;
    // The nodes are added out of order on purpose. Sorting the paths as text would put video10
    // before video2; the list has to go by number. The node under /other lies outside the
    // directory the back end was given.
    io_->AddDevice("/fake/video10", Camera());
    io_->AddDevice("/fake/video2", TvCard());
    io_->AddDevice("/fake/video3", meta);
    io_->AddDevice("/other/video0", Camera());
    V4l2Backend backend("/fake", io_);
    auto list = backend.ListDevices();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].path, "/fake/video2");
    EXPECT_EQ(list[0].friendlyName, "TV Card");
    EXPECT_EQ(list[1].path, "/fake/video10");
    EXPECT_EQ(list[1].busInfo, "platform:fake");
    io_->Unplug("/fake/video2");
    EXPECT_EQ(backend.ListDevices().size(), 1u);
    EXPECT_EQ(io_->OpenHandles("/fake/video10"), 0);  // listing closes what it opened
}

TEST_F(V4l2BackendTest, MediaTypesFollowTheDriverOrderAndSkipUnconvertibleFormats) {
    FakeV4l2Config c = Camera();
    FakeV4l2Format mjpeg;
    mjpeg.pixelFormat = V4L2_PIX_FMT_MJPEG;
    mjpeg.sizes = {{1280, 720}};
    // The slower interval comes first here, so the expected order proves that the back end sorts:
    // 1/30 s is 333333 units of 100 ns and 1/10 s is 1000000. The fastest also becomes the default
    // frame time.
    mjpeg.intervals = {{1, 10}, {1, 30}};
    FakeV4l2Format h264 = mjpeg;
    h264.pixelFormat = V4L2_PIX_FMT_H264;
    c.formats = {c.formats[0], h264, mjpeg};
    io_->AddDevice("/fake/video0", c);
    auto s = Open("/fake/video0");
    ASSERT_TRUE(s);
    const auto types = s->MediaTypes();
    ASSERT_EQ(types.size(), 3u);  // YUYV 320x240, 640x480, MJPEG 1280x720 (H264 left out)
    // The driver's YUYV goes by the name YUY2 in a media type, with 16 bits per pixel. The bitmap
    // header carries the same code.
    EXPECT_EQ(types[0].CompressionName(), "YUY2");
    EXPECT_EQ(types[0].bitCount, 16);
    EXPECT_EQ(types[1].width, 640);
    EXPECT_EQ(types[2].CompressionName(), "MJPG");
    EXPECT_EQ(types[2].frameTimes, (std::vector<int64_t>{333333, 1000000}));  // fastest first
    EXPECT_EQ(types[2].avgTimePerFrame, 333333);
    EXPECT_EQ(types[0].BitmapHeader().biCompression, MakeFourCC('Y', 'U', 'Y', '2'));
    // The same list every time the device is opened.
    auto again = Open("/fake/video0")->MediaTypes();
    ASSERT_EQ(again.size(), types.size());
    for (size_t i = 0; i < types.size(); ++i) EXPECT_TRUE(again[i].SameFormat(types[i])) << i;
}

TEST_F(V4l2BackendTest, SetFormatSetsSizeAndFrameTime) {
    io_->AddDevice("/fake/video0", Camera());
    auto s = Open("/fake/video0");
    MediaType t = s->MediaTypes()[1];
    t.avgTimePerFrame = FrameTimeFromFps(5);  // 2,000,000 x 100 ns
    EXPECT_EQ(t.avgTimePerFrame, 2000000);
    ASSERT_EQ(s->SetFormat(t), kCaptureOk);
    t.avgTimePerFrame = FrameTimeFromFps(25);
    ASSERT_EQ(s->SetFormat(t), kCaptureOk);
    // Each SetFormat sends the picture format first and the interval after it, even when the size
    // has not changed. Keep that order: in V4L2 setting the format may reset the frame interval.
    EXPECT_EQ(io_->Calls("/fake/video0"),
              (std::vector<std::string>{"S_FMT YUYV 640x480", "S_PARM 1/5", "S_FMT YUYV 640x480",
                                        "S_PARM 1/25"}));
    const MediaType now = s->CurrentFormat();
    EXPECT_EQ(now.width, 640);
    EXPECT_EQ(now.avgTimePerFrame, 400000);
}

TEST_F(V4l2BackendTest, FramesOfEveryPixelFormatArriveAsTheSyntheticPicture) {
    struct Case {
        uint32_t format;
        double tolerance;  // mean error per byte
    };
    // The two RGB formats carry every byte, so they must match exactly. YUYV shares colour between
    // two neighbouring pixels and NV12 between four, which is why NV12 gets the widest limit;
    // MJPEG is lossy.
    const Case cases[] = {{V4L2_PIX_FMT_BGR24, 0.0},
                          {V4L2_PIX_FMT_RGB24, 0.0},
                          {V4L2_PIX_FMT_YUYV, 6.0},
                          {V4L2_PIX_FMT_NV12, 8.0},
                          {V4L2_PIX_FMT_MJPEG, 6.0}};
    for (const Case& c : cases) {
        const std::string path = "/fake/video" + std::to_string(c.format % 97);
        io_->AddDevice(path, Camera(c.format));
        auto s = Open(path);
        ASSERT_TRUE(s) << path;
        MediaType t = s->MediaTypes()[0];
        ASSERT_EQ(s->SetFormat(t), kCaptureOk);
        ASSERT_EQ(s->StartStreaming(), kCaptureOk);
        DibBitmap frame;
        double time = -1;
        // Each read overwrites the bitmap, so the checks below see the third frame, number 2, with
        // a time of 2/30 s after the first.
        for (int n = 0; n < 3; ++n) ASSERT_EQ(s->ReadFrame(frame, &time, 1000), kCaptureOk) << path;
        EXPECT_EQ(frame.Width(), 320);
        EXPECT_EQ(frame.Height(), 240);
        EXPECT_NEAR(time, 2.0 / 30, 1e-6);  // third frame at the first interval, 1/30 s
        DibBitmap expected(320, 240);
        // A script without steps never moves, and with the overlay off the picture holds neither
        // counter nor clock, so the clock value passed to the draw does not matter.
        SyntheticScript script;
        script.overlay = false;
        DrawSyntheticFrame(expected, script, 2, 30, 0, {});
        EXPECT_LE(test::MeanAbsDiff(frame.View(), expected.View()), c.tolerance)
            << FourCCToText(c.format);
        s->StopStreaming();
    }
}

TEST_F(V4l2BackendTest, DeviceFailuresGiveTheirCodes) {
    FakeV4l2Config busy = Camera();
    // The open error EBUSY must come out as "busy", a path without a device as "no device", and
    // EINVAL on setting the format as "refused".
    busy.openError = EBUSY;
    FakeV4l2Config refuses = Camera();
    refuses.setFormatError = EINVAL;
    FakeV4l2Config vanishes = Camera();
    vanishes.vanishAfterFrames = 2;
    io_->AddDevice("/fake/video0", busy);
    io_->AddDevice("/fake/video1", refuses);
    io_->AddDevice("/fake/video2", vanishes);
    io_->AddDevice("/fake/video3", Camera());

    int err = 0;
    EXPECT_FALSE(Open("/fake/video0", &err));
    EXPECT_EQ(err, kCaptureDeviceBusy);
    EXPECT_FALSE(Open("/fake/video9", &err));
    EXPECT_EQ(err, kCaptureNoDevice);

    auto r = Open("/fake/video1");
    EXPECT_EQ(r->SetFormat(r->MediaTypes()[0]), kCaptureFormatRefused);

    auto v = Open("/fake/video2");
    // No format was set before: a device streams in the format it already has. The null passed to
    // ReadFrame below shows that the frame time is optional.
    ASSERT_EQ(v->StartStreaming(), kCaptureOk);
    DibBitmap f;
    EXPECT_EQ(v->ReadFrame(f, nullptr, 1000), kCaptureOk);
    EXPECT_EQ(v->ReadFrame(f, nullptr, 1000), kCaptureOk);
    EXPECT_EQ(v->ReadFrame(f, nullptr, 1000), kCaptureDeviceGone);
    v.reset();  // closing a vanished device is clean

    // A second user of a streaming device is refused, the first goes on.
    auto first = Open("/fake/video3");
    // Opening a second time succeeds, as V4L2 allows several handles on one node. The refusal
    // comes only when the second user tries to change or stream a device that is already
    // streaming.
    auto second = Open("/fake/video3");
    ASSERT_EQ(first->StartStreaming(), kCaptureOk);
    EXPECT_EQ(second->SetFormat(second->MediaTypes()[0]), kCaptureDeviceBusy);
    EXPECT_EQ(second->StartStreaming(), kCaptureDeviceBusy);
    EXPECT_EQ(first->ReadFrame(f, nullptr, 1000), kCaptureOk);
    // The streaming user itself cannot change the format either while its stream runs.
    EXPECT_EQ(first->SetFormat(first->MediaTypes()[0]), kCaptureDeviceBusy);
}

TEST_F(V4l2BackendTest, InterruptEndsAWaitAtOnce) {
    FakeV4l2Config slow = Camera();
    slow.paced = true;
    // The second frame is due after 10 s, beyond the 5 s time-out of the read below, so no frame
    // can end that wait.
    slow.formats[0].intervals = {{10, 1}};  // one frame in 10 s
    io_->AddDevice("/fake/video0", slow);
    auto s = Open("/fake/video0");
    ASSERT_EQ(s->StartStreaming(), kCaptureOk);
    DibBitmap f;
    ASSERT_EQ(s->ReadFrame(f, nullptr, 1000), kCaptureOk);  // the first is due at once
    std::thread t([&] {
        // The pause lets the main thread get into ReadFrame, so that the interrupt meets a wait in
        // progress.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        s->Interrupt();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(s->ReadFrame(f, nullptr, 5000), kCaptureInterrupted);
    // The limit lies well below the 5 s time-out, yet leaves room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    t.join();
    // One interrupt ends one wait. The next read waits its own 20 ms and times out instead of
    // being interrupted again.
    EXPECT_EQ(s->ReadFrame(f, nullptr, 20), kCaptureTimeout);
}

TEST_F(V4l2BackendTest, InputsStandardsAndTunerGoToTheDriver) {
    io_->AddDevice("/fake/video0", TvCard());
    auto s = Open("/fake/video0");
    const auto inputs = s->Inputs();
    ASSERT_EQ(inputs.size(), 3u);
    EXPECT_TRUE(inputs[0].tuner);
    EXPECT_EQ(inputs[2].name, "S-Video");
    ASSERT_EQ(s->SetInput(1), kCaptureOk);
    EXPECT_EQ(io_->CurrentInput("/fake/video0"), 1);
    // The card has inputs 0 to 2. The refused number leaves no entry in the call log checked at
    // the end.
    EXPECT_EQ(s->SetInput(7), kCaptureFormatRefused);
    const auto standards = s->Standards();
    ASSERT_GE(standards.size(), 2u);
    EXPECT_EQ(standards[0].name, "PAL-BG");
    EXPECT_DOUBLE_EQ(standards[0].framesPerSecond, 25.0);
    ASSERT_EQ(s->SetStandard(V4L2_STD_NTSC_M), kCaptureOk);
    uint64_t std = 0;
    ASSERT_EQ(s->GetStandard(&std), kCaptureOk);
    EXPECT_EQ(std, V4L2_STD_NTSC_M);
    TunerInfo tuner;
    // Tuner 0 belongs to the Television input, while Composite1 is selected at this point: tuner
    // calls go by tuner number, not by the current input.
    ASSERT_EQ(s->GetTuner(0, &tuner), kCaptureOk);
    ASSERT_EQ(s->SetFrequency(0, 5000), kCaptureOk);
    uint32_t freq = 0;
    ASSERT_EQ(s->GetFrequency(0, &freq), kCaptureOk);
    EXPECT_EQ(freq, 5000u);
    // The log holds the changes in the order they were made; reading the standard, tuner or
    // frequency adds nothing to it.
    EXPECT_EQ(io_->Calls("/fake/video0"),
              (std::vector<std::string>{"S_INPUT 1", "S_STD 0x00001000", "S_FREQUENCY 0 5000"}));

    // Inputs cannot change while streaming.
    ASSERT_EQ(s->StartStreaming(), kCaptureOk);
    EXPECT_EQ(s->SetInput(2), kCaptureDeviceBusy);
}

TEST_F(V4l2BackendTest, WebcamAnswersTvCallsAsNotSupported) {
    io_->AddDevice("/fake/video0", Camera());
    auto s = Open("/fake/video0");
    // A webcam still reports one input, but without standards or a tuner there is nothing to
    // route, so no crossbar is found for it.
    EXPECT_EQ(s->Inputs().size(), 1u);
    EXPECT_TRUE(s->Standards().empty());
    uint32_t f;
    EXPECT_NE(s->GetFrequency(0, &f), kCaptureOk);
    EXPECT_FALSE(Crossbar::Find(*s).has_value());
}

TEST_F(V4l2BackendTest, CrossbarNamesInputsLikeATvCard) {
    io_->AddDevice("/fake/video0", TvCard());
    auto s = Open("/fake/video0");
    auto xbar = Crossbar::Find(*s);
    ASSERT_TRUE(xbar.has_value());
    ASSERT_EQ(xbar->InputCount(), 3);
    EXPECT_EQ(xbar->InputType(0), PhysConn_Video_Tuner);
    EXPECT_EQ(xbar->InputType(1), PhysConn_Video_Composite);
    EXPECT_EQ(xbar->InputType(2), PhysConn_Video_SVideo);
    EXPECT_EQ(xbar->OutputType(0), PhysConn_Video_VideoDecoder);
    // The output comes first and the input second. There is only output 0, and the inputs run from
    // 0 to 2, so (1, 2) and (0, 3) both fall outside.
    EXPECT_TRUE(xbar->CanRoute(0, 2));
    EXPECT_FALSE(xbar->CanRoute(1, 2));
    EXPECT_FALSE(xbar->CanRoute(0, 3));
    EXPECT_EQ(xbar->Route(0, 0), kCaptureOk);
    EXPECT_EQ(xbar->Route(0, 2), kCaptureOk);
    EXPECT_EQ(io_->CurrentInput("/fake/video0"), 2);
    // Each Route becomes one input change with the same number, and the CanRoute questions above
    // never reach the driver's log.
    EXPECT_EQ(io_->Calls("/fake/video0"), (std::vector<std::string>{"S_INPUT 0", "S_INPUT 2"}));
}

TEST(ConnectorType, FollowsTheDriversInputNames) {
    // The match ignores case and trailing numbers. "Component" is the trap: it shares its first
    // letters with "Composite" but is another connector. A name that fits none gives
    // PhysConn_None.
    const std::pair<const char*, PhysConn> cases[] = {
        {"Composite1", PhysConn_Video_Composite}, {"composite 0", PhysConn_Video_Composite},
        {"S-Video 2", PhysConn_Video_SVideo},     {"SVideo", PhysConn_Video_SVideo},
        {"HDMI 3", PhysConn_Video_SerialDigital}, {"Webcam 0", PhysConn_None},
        {"CVBS", PhysConn_Video_Composite},       {"Component", PhysConn_Video_YRYBY}};
    for (const auto& [name, type] : cases) {
        VideoInput in;
        in.name = name;
        EXPECT_EQ(ConnectorTypeOfInput(in), type) << name;
    }
    VideoInput tv;
    // The tuner flag wins over the name, whatever the name suggests.
    tv.name = "Composite-looking tuner";
    tv.tuner = true;
    EXPECT_EQ(ConnectorTypeOfInput(tv), PhysConn_Video_Tuner);
}

}  // namespace
}  // namespace wk
