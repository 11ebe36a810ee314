// The web server object: start, stop, and the stored login it asks for.
#include "remote/http_server_api.h"

#include <chrono>

#include "app/core/credentials.h"
#include "app/core/globals.h"
#include "notify/camera_port.h"
#include "notify/internet.h"

namespace wk {
namespace {

std::mutex g_factoryMutex;
HttpListenerFactory g_factory;

std::unique_ptr<http::Listener> NewListener() {
    std::lock_guard lock(g_factoryMutex);
    return g_factory ? g_factory() : http::MakeListener();
}

// The stored account, read again at most every two seconds, so a changed
// password counts at once without a settings read per picture.
class StoredAccount {
  public:
    bool Read(std::string& user, std::string& password) {
        std::lock_guard lock(mutex_);
        const auto now = std::chrono::steady_clock::now();
        // A failed read is kept for the two seconds as well, so an unreadable account is not
        // retried on each request. The lock is held during the read, so parallel requests share
        // one.
        if (!read_ || now - when_ > std::chrono::seconds(2)) {
            ok_ = ReadStoredUser(user_) == 0 && ReadStoredPassword(password_) == 0;
            when_ = now;
            read_ = true;
        }
        user = user_;
        password = password_;
        return ok_;
    }

  private:
    std::mutex mutex_;
    bool read_ = false, ok_ = false;
    std::string user_, password_;
    std::chrono::steady_clock::time_point when_;
};

std::string WithSlash(std::string dir) {
    // An empty folder stays empty; a slash added to it would name the file system root.
    // ContainedFile refuses an empty folder.
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

}  // namespace

void SetHttpListenerFactory(HttpListenerFactory factory) {
    std::lock_guard lock(g_factoryMutex);
    g_factory = std::move(factory);
}

TSerwerHttp::TSerwerHttp(QObject* owner, FailedLogins* logins)
    : QObject(owner), throttle_(logins) {}

TSerwerHttp::~TSerwerHttp() {
    // The connection threads hold pointers to stopping_ and throttle_, so they must be joined
    // before the members go.
    SetActive(false);
}

// Copies the settings as they are now, so later changes to the folders or AuthEnabled count from
// the next start. The stop flag and the throttle are shared by pointer.
ServeContext TSerwerHttp::Context() {
    ServeContext c;
    c.htmlDir = WithSlash(HtmlDir);
    c.wmlDir = WithSlash(WmlDir);
    c.cameras = Cameras;
    if (TInternet* net = Internet)
        c.pictureServed = [net] {
            // Viewers fetching pictures keep a dial-up line up.
            if (net->ConnectMode == 3 && CfgDisconnectDelay.load() > 0)
                net->RestartDisconnectTimer();
        };
    c.authEnabled = AuthEnabled;
    auto account = std::make_shared<StoredAccount>();
    c.credentials = [account](std::string& u, std::string& p) { return account->Read(u, p); };
    c.stopping = &stopping_;
    c.throttle = &throttle_;
    return c;
}

bool TSerwerHttp::SetActive(bool on) {
    std::lock_guard lock(mutex_);
    // Also runs when a running server is switched on again, which restarts it with the current
    // settings.
    if (listener_) {
        // Waits end first, so the connection threads can be joined at once.
        stopping_ = true;
        if (Cameras) Cameras->WakePictureWaits();
        throttle_.Wake();
        listener_->Stop();
        listener_.reset();
        running_.reset();
    }
    if (!on) return false;
    // Cleared only after the old listener has stopped; earlier, a waiting thread could miss the
    // stop and sleep on.
    stopping_ = false;
    lastError_.clear();
    auto ctx = std::make_shared<ServeContext>(Context());
    auto listener = NewListener();
    std::string why;
    // Checked before the cast to 16 bits, which would turn 65616 into port 80. Port 0 passes.
    if (Port < 0 || Port > 65535) {
        lastError_ = "port " + std::to_string(Port);
        return false;
    }
    const bool started = listener->Start(
        BindIP, static_cast<uint16_t>(Port),
        [ctx](const http::Request& q, http::Response& r) { HandleRequest(*ctx, q, r); }, &why);
    if (!started) {
        lastError_ = why.empty() ? std::string("not started") : why;
        return false;
    }
    // Members are set only after a good start, so a failed one leaves the server stopped with
    // lastError_ filled.
    listener_ = std::move(listener);
    running_ = std::move(ctx);
    return true;
}

bool TSerwerHttp::Active() const {
    std::lock_guard lock(mutex_);
    return listener_ && listener_->Running();
}

std::string TSerwerHttp::LastError() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

uint16_t TSerwerHttp::BoundPort() const {
    std::lock_guard lock(mutex_);
    return listener_ ? listener_->Port() : 0;
}

void TSerwerHttp::HTTPServerCommandGet(const http::Request& request, http::Response& response) {
    std::shared_ptr<ServeContext> ctx;
    {
        std::lock_guard lock(mutex_);
        // The copy keeps the context alive while the request runs outside the lock; a picture wait
        // under the lock would block SetActive from stopping it.
        ctx = running_;
    }
    if (!ctx) ctx = std::make_shared<ServeContext>(Context());
    HandleRequest(*ctx, request, response);
}

}  // namespace wk
