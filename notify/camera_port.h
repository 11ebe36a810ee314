#pragma once
// What the web server, the FTP publishing, the peer link and the connection
// object read of the cameras. The camera area implements it (one object that
// follows the panel set in force) and hands it to each of them; neither
// notify/ nor remote/ includes a camera header.
//
// Cameras are counted from 0 here (the panel index). Every call is safe from
// any thread; the panel set is replaced only after the web server has been
// stopped, so a call never meets a half-destroyed panel.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace wk {

// The two picture request slots of a camera: browsers and WAP phones.
enum class PictureMode { Html = 0, Wap = 1 };

class CameraPort {
  public:
    virtual ~CameraPort() = default;

    // Panels of the current layout (0 when there is no panel set).
    virtual int CameraCount() const = 0;
    // The camera exists and frames are being processed.
    virtual bool Running(int index) const = 0;
    // Capture frames per second of the camera (0 when it does not exist).
    virtual double SystemFps(int index) const = 0;
    // The camera shares its pictures now (WWWOn).
    virtual bool SharesPictures(int index) const = 0;
    // The camera's motion flag.
    virtual bool Motion(int index) const = 0;

    // Claims the camera's request slot of that mode for the picture name: the
    // name is stored, then the flag raised, as one step against other
    // claimers. False when the camera does not exist or the slot is taken.
    virtual bool ClaimPictureRequest(int index, PictureMode mode, const std::string& name) = 0;
    // True while the slot is claimed and not yet served.
    virtual bool PictureRequestPending(int index, PictureMode mode) const = 0;
    // Waits until the frame handler has served the slot (written the picture
    // and lowered the flag), at most timeoutMs. True when served; false on
    // time-out, a missing camera, or when cancel turned true and
    // WakePictureWaits was called. A time-out leaves the slot claimed.
    virtual bool WaitPictureServed(int index, PictureMode mode, uint32_t timeoutMs,
                                   const std::atomic<bool>& cancel) = 0;
    // Wakes every wait so that it re-reads its cancel flag (server stop).
    virtual void WakePictureWaits() = 0;

    // The peer link's frame request flag of the camera.
    virtual void SetPeerFrameRequest(int index, bool on) = 0;
    // The 40-byte BITMAPINFOHEADER of the camera's compressed output format;
    // false when the camera has no compressor.
    virtual bool OutputFormat(int index, std::vector<uint8_t>& header) const = 0;
};

}  // namespace wk
