#include "platform/http/header_watch.h"

#include <sys/socket.h>

namespace wk::http {

HeaderWatch::HeaderWatch(Clock::duration headers, Clock::duration idle)
    : headers_(headers), idle_(idle) {}

HeaderWatch::~HeaderWatch() {
    Stop();
}

void HeaderWatch::Start() {
    Stop();
    std::lock_guard lock(mutex_);
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
}

void HeaderWatch::Stop() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    std::lock_guard lock(mutex_);
    open_.clear();
}

void HeaderWatch::Opened(const void* key, int fd) {
    {
        std::lock_guard lock(mutex_);
        open_[key] = Entry{fd, Clock::now() + headers_, false};
    }
    wake_.notify_all();
}

void HeaderWatch::RequestIn(const void* key) {
    std::lock_guard lock(mutex_);
    if (auto it = open_.find(key); it != open_.end()) it->second.due = Clock::time_point::max();
}

void HeaderWatch::Answered(const void* key) {
    std::lock_guard lock(mutex_);
    if (auto it = open_.find(key); it != open_.end() && !it->second.cut)
        it->second.due = Clock::now() + idle_ + headers_;
}

void HeaderWatch::Closed(const void* key) {
    std::lock_guard lock(mutex_);
    open_.erase(key);
}

void HeaderWatch::Run() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
        const auto now = Clock::now();
        auto next = Clock::time_point::max();
        for (auto& [key, e] : open_) {
            if (e.cut || e.due == Clock::time_point::max()) continue;
            if (e.due <= now) {
                // The connection's thread sees the end and closes it.
                ::shutdown(e.fd, SHUT_RDWR);
                e.cut = true;
            } else if (e.due < next) {
                next = e.due;
            }
        }
        if (next == Clock::time_point::max())
            wake_.wait(lock);
        else
            wake_.wait_until(lock, next);
    }
}

}  // namespace wk::http
