#include "tests/http/http_support.h"

#include <algorithm>
#include <chrono>

#include "app/core/system.h"
#include "platform/net/curl.h"
#include "platform/settings/registry.h"

namespace wk::test {

// Workers use this object, so they must end before its members go. The mutex is not held here: a
// worker needs it in Served, and joining under it would deadlock. A serve function that never
// returns blocks here.
FakeCameraPort::~FakeCameraPort() {
    for (auto& t : workers_) t.join();
}

void FakeCameraPort::SetServe(Serve serve) {
    std::lock_guard lock(mutex_);
    serve_ = std::move(serve);
}

void FakeCameraPort::SetRunning(int index, bool on) {
    std::lock_guard lock(mutex_);
    stopped_[index] = !on;
}

// A camera that was never switched counts as running. With the default count of 4, indexes 0 to 3
// run from the start, while -1 and 4 do not.
bool FakeCameraPort::Running(int index) const {
    std::lock_guard lock(mutex_);
    auto it = stopped_.find(index);
    return index >= 0 && index < count_ && (it == stopped_.end() || !it->second);
}

// Test and set happen under one lock, so of two simultaneous claims for the same camera and mode
// just one succeeds. A refused claim is not recorded in claims_.
bool FakeCameraPort::ClaimPictureRequest(int index, PictureMode mode, const std::string& name) {
    Serve serve;
    {
        std::lock_guard lock(mutex_);
        bool& flag = flags_[{index, static_cast<int>(mode)}];
        if (flag) return false;
        flag = true;
        claims_.push_back(name);
        // Copied so that it can be used after unlocking, and so that a later SetServe does not
        // affect this request.
        serve = serve_;
    }
    // With no function set, the flag stays up until the test calls Served itself, which lets a
    // test hold a request open.
    if (serve) {
        std::lock_guard lock(mutex_);
        // The lock guards the vector only. The serve function runs without it and may call back
        // into the port.
        workers_.emplace_back([this, serve, index, mode, name] {
            serve(index, mode, name);
            Served(index, mode);
        });
    }
    return true;
}

void FakeCameraPort::Served(int index, PictureMode mode) {
    std::lock_guard lock(mutex_);
    flags_[{index, static_cast<int>(mode)}] = false;
    // Waiters for different cameras and modes share this condition, so all are woken and each
    // checks its own flag.
    served_.notify_all();
}

std::vector<std::string> FakeCameraPort::Claims() const {
    std::lock_guard lock(mutex_);
    return claims_;
}

int FakeCameraPort::Pending() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(
        std::count_if(flags_.begin(), flags_.end(), [](const auto& f) { return f.second; }));
}

bool FakeCameraPort::PictureRequestPending(int index, PictureMode mode) const {
    std::lock_guard lock(mutex_);
    auto it = flags_.find({index, static_cast<int>(mode)});
    return it != flags_.end() && it->second;
}

// The result is the state of the flag at the end, whatever ended the wait: a cancelled wait gives
// false if the picture is still pending. A request never claimed counts as served.
bool FakeCameraPort::WaitPictureServed(int index, PictureMode mode, uint32_t timeoutMs,
                                       const std::atomic<bool>& cancel) {
    std::unique_lock lock(mutex_);
    const auto key = std::make_pair(index, static_cast<int>(mode));
    if (timeOutAtOnce_) return !flags_[key];
    served_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                     [&] { return !flags_[key] || cancel.load(); });
    return !flags_[key];
}

void FakeCameraPort::WakePictureWaits() {
    ++wakes_;
    // Taking the mutex keeps the wake-up from falling between a waiter's check of cancel and its
    // going to sleep. The caller must therefore set cancel first.
    std::lock_guard lock(mutex_);
    served_.notify_all();
}

std::string Reply::Header(const std::string& lowerName) const {
    for (const auto& [n, v] : headers)
        if (n == lowerName) return v;
    return {};
}

std::vector<std::string> Reply::Headers(const std::string& lowerName) const {
    std::vector<std::string> out;
    for (const auto& [n, v] : headers)
        if (n == lowerName) out.push_back(v);
    return out;
}

namespace {

size_t Body(char* data, size_t size, size_t n, void* user) {
    static_cast<std::string*>(user)->append(data, size * n);
    // Any count other than the one received would make libcurl abort the transfer.
    return size * n;
}

// Splits at the first colon, so a value may contain colons: "Content-Type: text/html" becomes
// {"content-type", "text/html"}. The status line and the closing blank line have no colon and are
// passed over.
size_t HeaderLine(char* data, size_t size, size_t n, void* user) {
    std::string line(data, size * n);
    const size_t colon = line.find(':');
    if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        std::string value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ')) value.erase(0, 1);
        while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.pop_back();
        static_cast<Reply*>(user)->headers.emplace_back(name, value);
    }
    return size * n;
}

}  // namespace

void StoreAccount(const std::string& user, const std::string& password) {
    Registry reg;
    if (!reg.OpenKey("\\Software\\Wyrla Kamera\\", true)) return;
    for (auto [name, text] :
         {std::pair<const char*, std::string>{"ID", user}, {"P", password}, {"M", "mark"}}) {
        if (ScrambleString(text, +1) == 0) reg.WriteString(name, text);
    }
    reg.CloseKey();
}

Reply Fetch(const Get& get) {
    Reply reply;
    CurlEasy h = MakeCurlEasy();
    if (!h) return reply;
    CurlSlist headers;
    for (const auto& line : get.headers) headers.Append(line);
    curl_easy_setopt(h.get(), CURLOPT_URL, get.url.c_str());
    curl_easy_setopt(h.get(), CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, &Body);
    curl_easy_setopt(h.get(), CURLOPT_WRITEDATA, &reply.body);
    curl_easy_setopt(h.get(), CURLOPT_HEADERFUNCTION, &HeaderLine);
    curl_easy_setopt(h.get(), CURLOPT_HEADERDATA, &reply);
    curl_easy_setopt(h.get(), CURLOPT_TIMEOUT_MS, get.timeoutMs);
    curl_easy_setopt(h.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h.get(), CURLOPT_NOPROXY, "*");
    const std::string from = "host!" + get.source;
    if (!get.source.empty()) curl_easy_setopt(h.get(), CURLOPT_INTERFACE, from.c_str());
    if (get.method == "HEAD") curl_easy_setopt(h.get(), CURLOPT_NOBODY, 1L);
    if (get.method == "POST") curl_easy_setopt(h.get(), CURLOPT_POSTFIELDS, "a=1&b=2");
    if (get.method != "GET" && get.method != "HEAD" && get.method != "POST")
        curl_easy_setopt(h.get(), CURLOPT_CUSTOMREQUEST, get.method.c_str());
    if (!get.userPassword.empty()) {
        curl_easy_setopt(h.get(), CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
        curl_easy_setopt(h.get(), CURLOPT_USERPWD, get.userPassword.c_str());
    }
    if (curl_easy_perform(h.get()) == CURLE_OK)
        curl_easy_getinfo(h.get(), CURLINFO_RESPONSE_CODE, &reply.status);
    return reply;
}

}  // namespace wk::test
