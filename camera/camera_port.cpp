// The cameras as remote viewing sees them, read through the panel set.
#include "camera/camera_port.h"

#include <chrono>
#include <cstring>

#include "camera/obraz_kam.h"
#include "camera/obrazy_kam.h"

namespace wk {
namespace {

// Gives remote viewing its view of the cameras and a handshake for pictures. A claim stores a name
// and raises a flag, the frame handler makes the picture, clears the flag and notifies, and the
// waiter wakes. Each camera has one flag and name per mode, so a second claim fails until the
// first is served.
TObrazKam* At(int index) {
    // Read once, so the test and the call use the same pointer.
    TObrazyKam* set = ObrazyKam;
    return set ? set->Camera(index) : nullptr;
}

std::atomic<bool>& Flag(TObrazKam& k, PictureMode mode) {
    return mode == PictureMode::Html ? k.WWWRequest : k.WAPRequest;
}

std::string& Name(TObrazKam& k, PictureMode mode) {
    return mode == PictureMode::Html ? k.WWWRequestName : k.WAPRequestName;
}

class Port final : public CameraPort {
  public:
    int CameraCount() const override {
        TObrazyKam* set = ObrazyKam;
        return set ? set->MaxObrazyKam() : 0;
    }
    bool Running(int index) const override {
        TObrazKam* k = At(index);
        return k && k->Running;
    }
    double SystemFps(int index) const override {
        TObrazKam* k = At(index);
        return k ? k->SystemFps : 0.0;
    }
    bool SharesPictures(int index) const override {
        TObrazKam* k = At(index);
        return k && k->WWWOn;
    }
    bool Motion(int index) const override {
        TObrazKam* k = At(index);
        return k && k->Motion;
    }

    bool ClaimPictureRequest(int index, PictureMode mode, const std::string& name) override {
        TObrazKam* k = At(index);
        if (!k) return false;
        std::lock_guard lock(k->RequestLock);
        if (Flag(*k, mode)) return false;
        Name(*k, mode) = name;
        // Raised after the name is stored, because the frame handler tests the flag without taking
        // RequestLock.
        Flag(*k, mode) = true;
        return true;
    }
    bool PictureRequestPending(int index, PictureMode mode) const override {
        TObrazKam* k = At(index);
        return k && Flag(*k, mode);
    }
    bool WaitPictureServed(int index, PictureMode mode, uint32_t timeoutMs,
                           const std::atomic<bool>& cancel) override {
        TObrazKam* k = At(index);
        if (!k) return false;
        std::unique_lock lock(k->RequestWaitLock);
        const bool served =
            k->RequestServed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                      [&] { return !Flag(*k, mode) || cancel.load(); });
        // The wait also ends on cancel, so the flag is tested again. A time-out leaves the request
        // pending, and further claims keep failing until it is served.
        return served && !Flag(*k, mode);
    }
    void WakePictureWaits() override {
        TObrazyKam* set = ObrazyKam;
        if (!set) return;
        // Sleepers recheck their condition, so only those whose cancel is already set, or whose
        // picture is served, return.
        for (TObrazKam* k : set->Cameras)
            if (k) k->NotifyPictureServed();
    }

    void SetPeerFrameRequest(int index, bool on) override {
        // Good for one frame: the handler clears it once a pass with WWWOn has compressed a frame
        // to send.
        if (TObrazKam* k = At(index)) k->PeerFrameRequest = on;
    }
    bool OutputFormat(int index, std::vector<uint8_t>& header) const override {
        TObrazKam* k = At(index);
        if (!k || !k->VideoCoDec) return false;
        uint8_t format[44] = {};
        k->VideoCoDec->GetOutputFormat(format);
        // The caller gets the 40-byte bitmap header alone, the part ApplyCameraConfig sends to
        // peers.
        header.assign(format, format + 40);
        return true;
    }
};

}  // namespace

CameraPort& CamerasPort() {
    static Port port;
    return port;
}

}  // namespace wk
