/*
 * A small HTTP server on the loopback address that keeps each request it reads and answers from a
 * table of scripted replies. The constructor opens the port and starts one thread; Serve takes
 * connections there one at a time, and Handle parses, records and answers each. The test thread
 * fills the table with SetReply and reads copies through Requests, with one mutex guarding both
 * lists. All waiting goes through Readable, which watches the stop flag, so the destructor can end
 * the thread soon.
 */
#include "tests/sms/recording_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>

namespace wk::test {
namespace {

const char* Reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 302:
            return "Found";
        case 404:
            return "Not Found";
        // Other codes, such as the 500 used by one test, get a filler word; clients go by the
        // number.
        default:
            return "Status";
    }
}

// Waits for the socket up to ms, watching the stop flag.
bool Readable(int fd, const std::atomic<bool>& stop, int ms) {
    // Waits in slices of 50 ms, so 200 ms means at most four polls and a stop is noticed after one
    // slice. A closed connection counts as readable too, and the read that follows then returns 0.
    for (int waited = 0; waited < ms && !stop.load(); waited += 50) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) > 0) return true;
    }
    return false;
}

}  // namespace

RecordingHttpServer::RecordingHttpServer() {
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in a is 0, so the system picks a free one and getsockname reads it back below. On
    // failure port_ is not set and no thread starts.
    if (bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(listenFd_, 16) != 0)
        return;
    socklen_t len = sizeof a;
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    // Started last, because the thread uses listenFd_ at once.
    thread_ = std::thread([this] { Serve(); });
}

RecordingHttpServer::~RecordingHttpServer() {
    stop_.store(true);
    // The thread must be done before the socket closes, or it could go on polling a number that by
    // then belongs to another file.
    if (thread_.joinable()) thread_.join();
    if (listenFd_ >= 0) close(listenFd_);
}

void RecordingHttpServer::SetReply(const std::string& target, ScriptedReply reply) {
    std::lock_guard lock(mutex_);
    replies_[target] = std::move(reply);
}

std::vector<RecordedRequest> RecordingHttpServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void RecordingHttpServer::Serve() {
    while (!stop_.load()) {
        if (!Readable(listenFd_, stop_, 200)) continue;
        const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        Handle(fd);
        close(fd);
    }
}

void RecordingHttpServer::Handle(int fd) {
    std::string data;
    size_t headerEnd = std::string::npos;
    size_t length = 0;
    char buf[4096];
    // Bounded: a request is small, and the server must still stop.
    for (int reads = 0; reads < 1000; ++reads) {
        // The 4 is the blank line that ends the headers: with headerEnd 100 and a body of 20 the
        // request is whole at 124 bytes. Without a Content-Length the body counts as empty.
        if (headerEnd != std::string::npos && data.size() >= headerEnd + 4 + length) break;
        if (!Readable(fd, stop_, 5000)) return;
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return;
        data.append(buf, static_cast<size_t>(n));
        if (headerEnd == std::string::npos &&
            (headerEnd = data.find("\r\n\r\n")) != std::string::npos) {
            // A lower-case copy used just for the search; 17 is the length of
            // "\r\ncontent-length:".
            std::string head = data.substr(0, headerEnd);
            for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (auto p = head.find("\r\ncontent-length:"); p != std::string::npos)
                length = std::stoul(head.substr(p + 17));
        }
    }
    if (headerEnd == std::string::npos) return;
    RecordedRequest r;
    const std::string head = data.substr(0, headerEnd);
    const size_t lineEnd = head.find("\r\n");
    const std::string first = head.substr(0, lineEnd);
    // The target lies between the first and last blank: in "POST /sms HTTP/1.1" these are at 4 and
    // 9, which gives the 4 characters "/sms".
    const size_t s1 = first.find(' '), s2 = first.rfind(' ');
    r.method = first.substr(0, s1);
    r.target = first.substr(s1 + 1, s2 - s1 - 1);
    // pos stands on the line break before a header, so each line starts at pos + 2. A name that
    // comes twice keeps its last value.
    for (size_t pos = lineEnd; pos != std::string::npos && pos < head.size();) {
        const size_t next = head.find("\r\n", pos + 2);
        const std::string line =
            head.substr(pos + 2, next == std::string::npos ? std::string::npos : next - pos - 2);
        if (auto colon = line.find(':'); colon != std::string::npos) {
            std::string name = line.substr(0, colon);
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            r.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
        }
        pos = next;
    }
    r.body = data.substr(headerEnd + 4, length);
    ScriptedReply reply;
    {
        // Recording and choosing the reply share one lock and come before the answer, so a client
        // that has its reply can count on finding its request in the list.
        std::lock_guard lock(mutex_);
        requests_.push_back(r);
        auto it = replies_.find(r.target);
        if (it == replies_.end()) it = replies_.find("");
        if (it != replies_.end()) reply = it->second;
    }
    if (reply.stall) {
        // Holds the connection open until the client closes it, sends more or the server stops.
        while (!stop_.load() && Readable(fd, stop_, 200) == false) {
        }
        return;
    }
    // Connection: close matches Serve, which closes the socket after each request.
    const std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " +
                            Reason(reply.status) +
                            "\r\nContent-Length: " + std::to_string(reply.body.size()) +
                            "\r\nConnection: close\r\n" + reply.headers + "\r\n" + reply.body;
    for (size_t sent = 0; sent < out.size();) {
        // write may take only part of the data, so the loop goes on from what was sent.
        const ssize_t n = write(fd, out.data() + sent, out.size() - sent);
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
    }
}

}  // namespace wk::test
