#pragma once
// The request handling of the built-in web server, free of sockets: a
// request in, a response out. Runs on the server's connection threads.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "app/core/failed_logins.h"
#include "notify/camera_port.h"
#include "platform/http/http_server.h"

namespace wk {

inline constexpr uint32_t PictureRequestTimeout = 15000;

// The connection threads' side of the failed-login table: a login waits
// here for its turn and a failure for its delayed answer; stop wakes every
// wait.
class AuthThrottle {
  public:
    // logins nullptr: the program's table.
    explicit AuthThrottle(FailedLogins* logins = nullptr);
    // Judges the login of peer when its turn comes and waits out the delay
    // of its answer; false when stopping cut a wait short.
    bool Take(const std::string& peer, bool right, const std::atomic<bool>& stopping);
    void Wake();
    // Logins waiting for their turn or answer now.
    int Waiting() const { return waiting_.load(); }

  private:
    // Waits ms unless stopping; false when woken by Wake().
    bool Delay(std::chrono::milliseconds ms, const std::atomic<bool>& stopping);

    FailedLogins& logins_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::atomic<int> waiting_{0};
};

// What the handler works with while the server runs; set before the start.
struct ServeContext {
    std::string htmlDir;  // WwwDir, ends with "/"
    std::string wmlDir;   // WapDir
    CameraPort* cameras = nullptr;
    // Called after a picture was served: keeps a dial-up line from hanging up.
    std::function<void()> pictureServed;
    bool authEnabled = true;
    // The account the viewers must give; false when it cannot be read (then
    // nobody gets in).
    std::function<bool(std::string& user, std::string& password)> credentials;
    const std::atomic<bool>* stopping = nullptr;
    AuthThrottle* throttle = nullptr;
};

void HandleRequest(const ServeContext& ctx, const http::Request& request, http::Response& response);

// True when WAP mode: by the Accept header, and for "*/*" by the extension.
bool WapMode(const http::Request& request, const std::string& name);

// The file of name in folder when it stays inside folder (no "..", no
// root, no link out of it); "" otherwise.
std::string ContainedFile(const std::string& folder, const std::string& name);

}  // namespace wk
