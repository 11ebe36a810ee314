// HTTPGet and the libcurl GET under it against servers on loopback: a body,
// an error status, a server that never answers, a refused connection.
#include "notify/http_get.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/net/curl_get.h"
#include "platform/system/unique_fd.h"

namespace wk::test {
namespace {

using Steady = std::chrono::steady_clock;

// A socket bound to an ephemeral loopback port; listening only when asked.
UniqueFd BoundSocket(bool listening, int& port) {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in the address is still 0, which lets the kernel choose a free one; getsockname
    // then reads the choice back in network byte order.
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return {};
    socklen_t len = sizeof a;
    ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    if (listening && ::listen(fd.get(), 8) != 0) return {};
    return fd;
}

// Answers every request with one canned response, or (silent) reads and
// never answers; keeps the last request it read.
class LoopbackServer {
  public:
    LoopbackServer(std::string response, bool silent)
        : response_(std::move(response)), silent_(silent) {
        // The socket is already listening before the thread starts, so a client may connect as
        // soon as the constructor returns and waits in the backlog until it is accepted.
        listen_ = BoundSocket(true, port_);
        thread_ = std::thread([this] { Serve(); });
    }
    ~LoopbackServer() {
        // The flag must be set before the join, or Serve would never leave its loop. Its polls
        // last at most 50 ms, so it notices soon, even halfway through a request.
        stop_ = true;
        thread_.join();
    }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
    std::string Request() {
        std::lock_guard lock(mutex_);
        return request_;
    }

  private:
    void Serve() {
        std::vector<UniqueFd> held;
        while (!stop_) {
            pollfd p{listen_.get(), POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            UniqueFd c(::accept4(listen_.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!c) continue;
            std::string req;
            char buf[4096];
            const auto end = Steady::now() + std::chrono::seconds(5);
            // A TLS hello (record type 0x16) is kept as it came.
            while (req.find("\r\n\r\n") == std::string::npos && Steady::now() < end && !stop_ &&
                   (req.empty() || req[0] != '\x16')) {
                pollfd q{c.get(), POLLIN, 0};
                if (::poll(&q, 1, 50) <= 0) continue;
                const ssize_t n = ::read(c.get(), buf, sizeof buf);
                if (n <= 0) break;
                req.append(buf, static_cast<size_t>(n));
            }
            {
                std::lock_guard lock(mutex_);
                request_ = req;
            }
            if (silent_) {
                held.push_back(std::move(c));
                continue;
            }
            (void)!::write(c.get(), response_.data(), response_.size());
        }
    }

    std::string response_;
    bool silent_;
    UniqueFd listen_;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::string request_;
    std::thread thread_;
};

std::string Response(const std::string& status, const std::string& body) {
    // The server writes one response and then closes, which "Connection: close" announces; the
    // length counts bytes, so a two-byte UTF-8 letter adds 2.
    return "HTTP/1.1 " + status +
           "\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

TEST(HTTPGet, FetchesTheBodyWithTheNoCacheHeaders) {
    const std::string body = "<html>Wersja 2.5.1 \xc5\x82 koniec</html>";
    LoopbackServer server(Response("200 OK", body), false);
    std::string text = "old";
    EXPECT_EQ(HTTPGet("http://" + server.host(), "/last_version.html", text), 0);
    EXPECT_EQ(text, body);
    const std::string req = server.Request();
    EXPECT_EQ(req.rfind("GET /last_version.html HTTP/1.1\r\n", 0), 0u) << req;
    for (const char* header :
         {"\r\nPragma: no-cache\r\n", "\r\nCache-Control: no-cache, max-age=0\r\n",
          "\r\nUser-Agent: Mozilla/3.0 (compatible; Wyrl Camera)\r\n", "\r\nExpires: "})
        EXPECT_NE(req.find(header), std::string::npos) << header << "\n" << req;
    EXPECT_NE(req.find(" GMT\r\n", req.find("\r\nExpires: ")), std::string::npos) << req;

    // The host may carry its scheme, with a slash at its end.
    EXPECT_EQ(HTTPGet("http://" + server.host() + "/", "/last_version.html", text), 0);
    EXPECT_EQ(text, body);
}

// A bare "Update Host" is reached by https, never in clear: the plain
// server gets a TLS hello and no request, and the page is not taken.
TEST(HTTPGet, ABareHostIsAskedByHttps) {
    LoopbackServer server(Response("200 OK", "<html>2.5.1</html>"), false);
    std::string text = "old";
    EXPECT_EQ(HTTPGet(server.host(), "/last_version.html", text), -1);
    EXPECT_EQ(text, "");
    const std::string req = server.Request();
    ASSERT_FALSE(req.empty());
    EXPECT_EQ(req[0], '\x16');  // a TLS handshake record
    EXPECT_EQ(req.find("GET "), std::string::npos);
}

TEST(HTTPGet, FailuresGiveMinusOneAndAnEmptyText) {
    LoopbackServer missing(Response("404 Not Found", "<html>no such page</html>"), false);
    int refusedPort = 0;
    // Bound but not listening: connections are refused, and holding the socket keeps another
    // program from taking the port during the test.
    const UniqueFd notListening = BoundSocket(false, refusedPort);
    ASSERT_TRUE(notListening);
    const struct {
        const char* name;
        std::string host;
    } cases[] = {
        {"an error status", missing.host()},
        {"a refused connection", "127.0.0.1:" + std::to_string(refusedPort)},
        {"an address of another scheme", "ftp://" + missing.host()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = "old";
        EXPECT_EQ(HTTPGet(c.host, "/last_version.html", text), -1);
        EXPECT_EQ(text, "");
    }
}

// A server that takes the connection and never answers ends at the total
// time-out, not before and not much after.
TEST(CurlGet, AServerThatNeverAnswersEndsAtTheTimeOut) {
    LoopbackServer silent("", true);
    HttpGetRequest r;
    r.url = "http://" + silent.host() + "/x";
    r.totalTimeoutMs = 700;
    const auto start = Steady::now();
    const HttpGetResult got = CurlGet(r);
    const auto took = Steady::now() - start;
    EXPECT_EQ(got.code, -1);
    EXPECT_EQ(got.body, "");
    // The connection itself succeeds but no status line arrives, so the status stays 0.
    EXPECT_EQ(got.status, 0);
    // The lower bound tells a real time-out from a request that failed early for another reason.
    EXPECT_GE(took, std::chrono::milliseconds(700));
    EXPECT_LT(took, std::chrono::seconds(20));  // bounded, far below HTTPGet's own limit
}

TEST(CurlGet, ABodyOverTheLimitIsAFailure) {
    LoopbackServer big(Response("200 OK", std::string(5000, 'x')), false);
    HttpGetRequest r;
    r.url = "http://" + big.host() + "/";
    // 5000 bytes against a limit of 4096: the result must be a failure with an empty body, not the
    // first 4096 bytes passed off as the whole.
    r.maxBodyBytes = 4096;
    const HttpGetResult got = CurlGet(r);
    EXPECT_EQ(got.code, -1);
    EXPECT_EQ(got.body, "");
}

}  // namespace
}  // namespace wk::test
