#pragma once
// The built-in web server of the direct connection. The panel set owns it,
// gives it the folders and the cameras, and starts it on the current
// address and port after the panels exist; stopping joins every connection
// thread and wakes every picture wait first.
#include <QObject>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/http/http_server.h"
#include "remote/http_request.h"

namespace wk {

class CameraPort;
class TInternet;

class TSerwerHttp : public QObject {
    Q_OBJECT
  public:
    // logins: where failed logins are counted (nullptr: the program's table,
    // shared with the peer link).
    explicit TSerwerHttp(QObject* owner = nullptr, FailedLogins* logins = nullptr);
    ~TSerwerHttp() override;

    // true when the server is in the asked state afterwards. Stopping joins
    // the connection threads before it returns.
    bool SetActive(bool on);
    bool Active() const;

    std::string BindIP;
    int32_t Port = 80;
    std::string HtmlDir;
    std::string WmlDir;
    // Every page, picture and file asks for the stored login.
    bool AuthEnabled = true;
    CameraPort* Cameras = nullptr;
    TInternet* Internet = nullptr;

    // Why the last start failed ("" after a good one).
    std::string LastError() const;
    // The port bound by the running server (Port, or the one chosen for 0).
    uint16_t BoundPort() const;

    // One request, as the connection threads handle it.
    void HTTPServerCommandGet(const http::Request& request, http::Response& response);
    // Logins waiting for their turn or their delayed answer (tests).
    int LoginsWaiting() const { return throttle_.Waiting(); }

  private:
    ServeContext Context();

    mutable std::mutex mutex_;
    std::unique_ptr<http::Listener> listener_;
    std::string lastError_;
    std::atomic<bool> stopping_{false};
    AuthThrottle throttle_;
    std::shared_ptr<ServeContext> running_;
};

// Where the server gets its listener from: libmicrohttpd unless a test
// installed another (an empty function restores it).
using HttpListenerFactory = std::function<std::unique_ptr<http::Listener>()>;
void SetHttpListenerFactory(HttpListenerFactory factory);

}  // namespace wk
