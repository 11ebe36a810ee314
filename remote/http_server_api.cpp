#include "remote/http_server_api.h"

namespace wk {
namespace {
std::mutex g_observerMutex;
HttpServerObserver g_observer;

void Observe(const std::string& call) {
    HttpServerObserver observer;
    {
        std::lock_guard lock(g_observerMutex);
        observer = g_observer;
    }
    if (observer) observer(call);
}
}  // namespace

void SetHttpServerObserver(HttpServerObserver observer) {
    std::lock_guard lock(g_observerMutex);
    g_observer = std::move(observer);
}

TSerwerHttp::TSerwerHttp(QObject* owner) : QObject(owner) {}

TSerwerHttp::~TSerwerHttp() {
    SetActive(false);
}

bool TSerwerHttp::SetActive(bool on) {
    std::string call;
    bool result = true;
    {
        std::lock_guard lock(mutex_);
        if (!on) {
            if (active_) call = "SetActive 0";
            active_ = false;
        } else {
            call = "SetActive 1 " + BindIP + ":" + std::to_string(Port);
            active_ = !failStart_;
            result = active_;
        }
        if (!call.empty()) calls_.push_back(call);
    }
    if (!call.empty()) Observe(call);
    return result;
}

bool TSerwerHttp::Active() const {
    std::lock_guard lock(mutex_);
    return active_;
}

std::vector<std::string> TSerwerHttp::Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

}  // namespace wk
