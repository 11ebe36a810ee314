#pragma once
// The HTTP server object of the panel set, until the real server is built.
// It keeps what it is given (address, port, folders), records every call and
// serves nothing. The real server keeps this surface: SetActive(false)
// returns only after every connection thread has been joined.
#include <QObject>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace wk {

class TSerwerHttp : public QObject {
    Q_OBJECT
  public:
    explicit TSerwerHttp(QObject* owner = nullptr);
    ~TSerwerHttp() override;

    // true when the server is in the asked state afterwards. Stopping joins
    // the connection threads before it returns.
    bool SetActive(bool on);
    bool Active() const;

    std::string BindIP;
    int32_t Port = 80;
    std::string HtmlDir;
    std::string WmlDir;
    bool AuthEnabled = false;

    // "SetActive 1 127.0.0.1:8080", "SetActive 0": the calls so far.
    std::vector<std::string> Calls() const;
    // Makes the next starts fail, as a port that cannot be bound would.
    void SetFailStart(bool fail) { failStart_ = fail; }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    bool active_ = false;
    bool failStart_ = false;
};

// Sees every call any server object records, as it is made (tests that
// check the order of the server's start and stop against other events).
using HttpServerObserver = std::function<void(const std::string& call)>;
void SetHttpServerObserver(HttpServerObserver observer);

}  // namespace wk
