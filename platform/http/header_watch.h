#pragma once
// The deadline for a request's line, headers and body (a posted body is
// read and dropped). libmicrohttpd's own time-out restarts on every byte, so
// a client sending a byte now and then would keep its connection (and its
// thread) for ever; this watch gives each request a fixed time from its
// start instead and shuts the socket of one that is late, which ends that
// connection in libmicrohttpd.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace wk::http {

class HeaderWatch {
  public:
    using Clock = std::chrono::steady_clock;

    // headers: the time a request may take to come in whole from its start;
    // idle: the time a connection may wait for its next request after an
    // answer (the library closes it sooner when nothing at all comes).
    HeaderWatch(Clock::duration headers, Clock::duration idle);
    ~HeaderWatch();
    HeaderWatch(const HeaderWatch&) = delete;
    HeaderWatch& operator=(const HeaderWatch&) = delete;

    void Start();
    // Stop after the library let go of every connection.
    void Stop();

    // A connection came: its first request is due.
    void Opened(const void* key, int fd);
    // The request is in whole: no deadline while it is handled.
    void RequestIn(const void* key);
    // Its answer went out: a next request on the connection is due after
    // the idle time plus its own.
    void Answered(const void* key);
    // Gone. Called before the library closes the socket, so a watch never
    // shuts a descriptor that already belongs to something else.
    void Closed(const void* key);

  private:
    struct Entry {
        int fd = -1;
        Clock::time_point due = Clock::time_point::max();
        bool cut = false;
    };
    void Run();

    const Clock::duration headers_, idle_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::unordered_map<const void*, Entry> open_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace wk::http
