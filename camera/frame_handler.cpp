// The frame handler: one pass per captured frame on the camera's streaming
// thread. It refreshes the frame copies, compresses when a peer or the
// recording needs it, sends the peer frame, records, answers picture
// requests, saves snapshots and, in WWW-server mode, publishes pictures.
#include <QMetaObject>
#include <algorithm>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>

#include "app/core/globals.h"
#include "app/core/log.h"
#include "app/core/media.h"
#include "app/core/names.h"
#include "camera/obraz_kam.h"
#include "platform/sync/clock.h"
#include "remote/peer_api.h"

namespace wk {
namespace {

constexpr uint32_t kPeerFrameMessage = 7;
constexpr int kPublishedJpegQuality = 90;

// dest becomes a plain copy of the frame in the bitmap's own row layout.
void CopyPixels(const DibView& frame, DibBitmap& dest) {
    dest.SetSize(frame.width, frame.height);
    const size_t row = static_cast<size_t>(frame.width) * 3;
    if (frame.stride == dest.Stride()) {
        std::memcpy(dest.Bits(), frame.bits, static_cast<size_t>(frame.ImageSize()));
        return;
    }
    for (int32_t y = 0; y < frame.height; ++y)
        std::memcpy(dest.ScanLine(y), frame.ScanLine(y), row);
}

std::string RequestName(std::mutex& lock, const std::string& name) {
    std::lock_guard guard(lock);
    return name;
}

}  // namespace

void TObrazKam::NotifyPictureServed() {
    // Taken so a waiter between its test and its sleep cannot miss the wake.
    std::lock_guard lock(RequestWaitLock);
    RequestServed.notify_all();
}

// Frames are copied for the detector only from shortly before its run is
// due, one frame gap and a sixteenth of its interval early (a coarse timer
// fires up to 5 % early), and every frame once it is late, so a run sees
// the newest frame; a run that finds no new copy is skipped.
bool TObrazKam::DetectionCopyDue(uint32_t now) {
    const int64_t interval = FrameRoad.detectionInterval.load();
    const int64_t lead = static_cast<int64_t>(FrameRoad.frameGap) + interval / 16;
    const auto untilDue = static_cast<int32_t>(FrameRoad.nextDetection.load() - now);
    return untilDue <= lead;
}

void TObrazKam::SimpleGraberBuffer(const VideoFrame& frame) {
    BusyFlag::Guard busy(InFrameHandler);
    if (!Running) return;
    // A frame that comes while the settings are written, or whose copy is
    // still in use, is dropped whole.
    std::unique_lock settings(SettingsWrite, std::try_to_lock);
    if (!settings.owns_lock()) return;
    std::unique_lock canvas(FrameBitmap.Canvas, std::try_to_lock);
    if (!canvas.owns_lock() || frame.bitmap.Empty()) return;
    // The handed frame lives only for this call.
    struct PassEnd {
        TObrazKam& cam;
        ~PassEnd() {
            cam.PassFrame = {};
            cam.SampleBuffer = nullptr;
        }
    } passEnd{*this};
    try {
        const uint32_t tick = GetTickCount();
        if (FrameRoad.lastPassTick != 0)
            FrameRoad.frameGap = std::min<uint32_t>(tick - FrameRoad.lastPassTick, 1000);
        FrameRoad.lastPassTick = tick;

        // Read in place when its rows are what the compressor reads, copied
        // otherwise.
        if (frame.bitmap.stride == DibStride(frame.bitmap.width)) {
            PassFrame = frame.bitmap;
        } else {
            CopyPixels(frame.bitmap, FrameBitmap.Bitmap);
            PassFrame = FrameBitmap.Bitmap.View();
        }
        SampleBuffer = PassFrame.bits;
        FrameRoad.frameFormat = PassFrame.Header();

        if (DREnabled && DetectionCopyDue(tick)) {
            std::unique_lock detection(DRBitmap.Canvas, std::try_to_lock);
            if (detection.owns_lock()) {
                CopyPixels(PassFrame, DRBitmap.Bitmap);
                ++FrameRoad.detectionCopies;
            }
        }

        FrameRoad.compressedThisPass = false;
        // Read once: the peer link may set it at any moment, and a frame is
        // sent only when this pass compressed it.
        const bool peerWants = WWWOn && PeerFrameRequest.load();
        const bool live = LiveChecked();
        // Nothing is compressed for a clip while the disk is full: the
        // recording looks at the space first, then compresses.
        const bool recordDue = live && RecordMode != 0 && Compression && VideoCoDec &&
                               !FrameRoad.noSpace && VideoCoDec->Begun() &&
                               IntervalElapsed(tick, LastFrameTick, RecordInterval);
        if (peerWants || recordDue) CompressFrameNow();
        if (peerWants && CompData) {
            PeerFrameRequest = false;
            try {
                PeerSendToAll(kPeerFrameMessage, static_cast<uint32_t>(CameraNumber()),
                              Motion ? 1 : 0, CompData, static_cast<uint32_t>(CompSize));
            } catch (...) {
                // A peer that cannot take the frame changes nothing here.
            }
        }
        if (live && RecordMode != 0 && (CompData || !Compression || FrameRoad.noSpace))
            RecordFrame();

        if (CfgModeComm == 0) {
            if (WWWOn && WWWRequest) {
                if (auto p = ParsePictureName(RequestName(RequestLock, WWWRequestName))) {
                    PrepareWWWImg(MakePictureName(*p), p->width, p->height, p->quality);
                    WWWRequest = false;
                    NotifyPictureServed();
                }
            }
            if (WAPOn && WAPRequest) {
                if (auto p = ParsePictureName(RequestName(RequestLock, WAPRequestName))) {
                    PrepareWAPImg(MakePictureName(*p), p->extension, p->width, p->height,
                                  p->quality);
                    WAPRequest = false;
                    NotifyPictureServed();
                }
            }
        }

        // Cleared first, so a click during the save asks for the next frame.
        if (SnapshotRequest.exchange(false)) {
            const std::string name =
                MakeMediaFileName(Tag(), PicturesDir, CameraName, ".jpg", CurrentClock().Now());
            SaveJpegFile(CurrentFrame(), name, kPublishedJpegQuality);
        }

        if (CfgModeComm != 0) {
            // Built only when an upload is due, not on every frame.
            const auto base = [this] { return "obraz" + std::to_string(CameraNumber()); };
            const uint32_t now = GetTickCount();
            if (WWWOn && IntervalElapsed(now, LastWWWFtpTick, WWWInterval) && FtpSenders[1]) {
                if (FtpSenders[1]->Busy()) {
                    PostFtpTimeoutCheck(1);
                } else if (SaveJpegFile(CurrentFrame(), WwwDir + base() + ".jpg",
                                        kPublishedJpegQuality) == 0) {
                    FtpSenders[1]->SendFileAsync(base() + ".jpg", WwwDir, WWWPictureDir);
                    LastWWWFtpTick = now;
                }
            }
            if (WAPOn && IntervalElapsed(now, LastWAPFtpTick, WAPInterval) && FtpSenders[2]) {
                if (FtpSenders[2]->Busy()) {
                    PostFtpTimeoutCheck(2);
                } else {
                    if (WAP10)
                        PrepareWAPFtpImg(0, base());
                    else if (WAP121)
                        PrepareWAPFtpImg(WAP121Format, base());
                    else if (WAP20)
                        PrepareWAPFtpImg(WAP20Format, base());
                    LastWAPFtpTick = now;
                }
            }
        }
    } catch (const std::exception& e) {
        WriteLog(NowText() + " Kam" + std::to_string(CameraNumber()) + " SimpleGraberBuffer - " +
                 e.what());
    } catch (...) {
        WriteLog(NowText() + " Kam" + std::to_string(CameraNumber()) + " SimpleGraberBuffer");
    }
}

void TObrazKam::CompressFrameNow() {
    FrameRoad.compressedThisPass = true;
    try {
        bool key = false;
        uint32_t size = 0;
        // The compressor reads a whole frame of its input size: a frame of
        // another size is not given to it.
        const DibView frame = CurrentFrame();
        // Outside a pass (a clip begun by the GUI) the last copy is read.
        const uint8_t* pixels = SampleBuffer ? SampleBuffer : frame.bits;
        const bool fits = VideoCoDec && pixels &&
                          VideoCoDec->InFormat().header.biWidth == frame.width &&
                          VideoCoDec->InFormat().header.biHeight == frame.height;
        const uint8_t* data = fits ? VideoCoDec->CompressFrame(pixels, key, size) : nullptr;
        CompData = data;
        CompSize = data ? static_cast<int32_t>(size) : 0;
        CompKey = data && key;
    } catch (...) {
        CompData = nullptr;
        CompSize = 0;
    }
    if (!CompData)
        WriteLog(NowText() + " Kam" + std::to_string(CameraNumber()) + " Blad kompresji");
}

// A time-out check may stop the channel's worker and wait for it, which must
// never hold up a streaming thread: it is
// handed to the GUI thread, at most one pending per channel.
void TObrazKam::PostFtpTimeoutCheck(int kind) {
    if (kind < 1 || kind > 4) return;
    const uint32_t bit = 1u << kind;
    if (FrameRoad.checksPosted.fetch_or(bit) & bit) return;
    QMetaObject::invokeMethod(
        this,
        [this, kind, bit] {
            FrameRoad.checksPosted.fetch_and(~bit);
            if (auto& channel = FtpSenders[static_cast<size_t>(kind)]) channel->CheckTimeout(0);
        },
        Qt::QueuedConnection);
}

}  // namespace wk
