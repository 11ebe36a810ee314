#pragma once
// A small HTTP server on 127.0.0.1 that records every request whole and
// answers from a script: the stand-in of the SMS gateways and of the
// maker's site. One connection at a time, one request per connection.
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace wk::test {

struct RecordedRequest {
    std::string method, target;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
};

struct ScriptedReply {
    int status = 200;
    std::string headers;  // extra header lines, each ending in CRLF
    std::string body;
    bool stall = false;  // read the request, then never answer
};

class RecordingHttpServer {
  public:
    RecordingHttpServer();
    ~RecordingHttpServer();
    int Port() const { return port_; }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<RecordedRequest> Requests() const;
    // The reply to requests for target; "" for every target without its own.
    void SetReply(const std::string& target, ScriptedReply reply);

  private:
    void Serve();
    void Handle(int fd);
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<RecordedRequest> requests_;         // under mutex_
    std::map<std::string, ScriptedReply> replies_;  // under mutex_
    std::thread thread_;
};

}  // namespace wk::test
