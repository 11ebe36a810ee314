#pragma once
// Test helpers of the web server: cameras whose "frame handler" is a
// function of the test, and an HTTP client on libcurl.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "notify/camera_port.h"

namespace wk::test {

class FakeCameraPort : public CameraPort {
  public:
    // What happens when a slot is claimed: the picture is written under the
    // claimed name and the flag lowered (on a thread of its own), or nothing.
    using Serve = std::function<void(int index, PictureMode mode, const std::string& name)>;

    explicit FakeCameraPort(int count = 4) : count_(count) {}
    ~FakeCameraPort() override;

    void SetServe(Serve serve);
    void SetRunning(int index, bool on);
    // Ends every pending wait at once as a time-out would (no 15 s waits).
    void SetTimeOutAtOnce(bool on) { timeOutAtOnce_ = on; }
    // Lowers the flag of a claimed slot, as the frame handler does.
    void Served(int index, PictureMode mode);
    // The names claimed so far.
    std::vector<std::string> Claims() const;
    int Pending() const;
    int WakeCalls() const { return wakes_.load(); }

    int CameraCount() const override { return count_; }
    bool Running(int index) const override;
    double SystemFps(int) const override { return 25.0; }
    bool SharesPictures(int) const override { return true; }
    bool Motion(int) const override { return false; }
    bool ClaimPictureRequest(int index, PictureMode mode, const std::string& name) override;
    bool PictureRequestPending(int index, PictureMode mode) const override;
    bool WaitPictureServed(int index, PictureMode mode, uint32_t timeoutMs,
                           const std::atomic<bool>& cancel) override;
    void WakePictureWaits() override;
    void SetPeerFrameRequest(int, bool) override {}
    bool OutputFormat(int, std::vector<uint8_t>&) const override { return false; }

  private:
    int count_;
    mutable std::mutex mutex_;
    std::condition_variable served_;
    std::map<std::pair<int, int>, bool> flags_;
    std::vector<std::string> claims_;
    std::map<int, bool> stopped_;
    Serve serve_;
    std::vector<std::thread> workers_;
    std::atomic<bool> timeOutAtOnce_{false};
    std::atomic<int> wakes_{0};
};

// Stores the login account as the provisioning does.
void StoreAccount(const std::string& user, const std::string& password);

struct Reply {
    long status = 0;  // 0: no answer
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  // names lowercase
    std::string Header(const std::string& lowerName) const;
    std::vector<std::string> Headers(const std::string& lowerName) const;
};

struct Get {
    std::string url;
    std::vector<std::string> headers;  // "Accept: */*"
    std::string userPassword;          // "user:password", "" for none
    std::string method = "GET";
    long timeoutMs = 20000;
    std::string source;  // the client's own address, "" for any
};
Reply Fetch(const Get& get);

}  // namespace wk::test
