// The HTTP listener on libmicrohttpd, a thread per connection. The listening
// socket is made here, so a failed bind reports its reason.
#include "platform/http/http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>

#include "platform/http/basic_auth.h"
#include "platform/http/header_watch.h"

namespace wk::http {
namespace {

// Folds ASCII letters only, so the result does not depend on the locale.
bool EqualNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Called once per cookie by MHD_get_connection_values in ReadRequest; cls must point to a vector
// of exactly this type. MHD_YES asks for the next cookie. A cookie without a value is stored with
// an empty one.
MHD_Result CollectCookie(void* cls, MHD_ValueKind, const char* key, const char* value) {
    auto* cookies = static_cast<std::vector<std::pair<std::string, std::string>>*>(cls);
    cookies->emplace_back(key ? key : "", value ? value : "");
    return MHD_YES;
}

// Gives the numeric address without the port. The buffer starts zeroed, so an unknown address
// family yields an empty string.
std::string PeerAddress(MHD_Connection* c) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (!info || !info->client_addr) return {};
    char text[INET6_ADDRSTRLEN] = {};
    const sockaddr* sa = info->client_addr;
    if (sa->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, text, sizeof text);
    else if (sa->sa_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr, text,
                  sizeof text);
    return text;
}

Request ReadRequest(MHD_Connection* c, const char* url, const char* method) {
    Request r;
    r.method = method ? method : "";
    r.path = url ? url : "";
    if (const char* a = MHD_lookup_connection_value(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_ACCEPT)) {
        r.accept = a;
        r.hasAccept = true;
    }
    MHD_get_connection_values(c, MHD_COOKIE_KIND, &CollectCookie, &r.cookies);
    // Decoded here, not by libmicrohttpd, which ends the password at a NUL.
    if (const char* a =
            MHD_lookup_connection_value(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_AUTHORIZATION))
        if (auto login = ParseBasicAuth(a)) {
            r.hasAuth = true;
            r.user = std::move(login->first);
            r.password = std::move(login->second);
        }
    r.peer = PeerAddress(c);
    return r;
}

// Turns a Response into a libmicrohttpd response and queues it. An open file takes precedence over
// body, and is moved out of the Response. MHD_NO makes libmicrohttpd drop the connection.
MHD_Result Queue(MHD_Connection* c, Response& out) {
    MHD_Response* r = nullptr;
    if (out.HasFile()) {
        const uint64_t size = out.FileSize();
        UniqueFd fd = out.TakeFile();
        r = MHD_create_response_from_fd64(size, fd.get());
        // Ownership passes only on success; if creation failed, fd still closes the file.
        if (r) fd.release();  // libmicrohttpd closes it with the response
    } else {
        // The body must be copied: it belongs to the caller's Response, which is gone before
        // libmicrohttpd has sent the data.
        r = MHD_create_response_from_buffer(out.body.size(), out.body.data(),
                                            MHD_RESPMEM_MUST_COPY);
    }
    if (!r) return MHD_NO;
    int status = out.status;
    MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, out.contentType.c_str());
    for (const auto& [name, value] : out.headers)
        MHD_add_response_header(r, name.c_str(), value.c_str());
    for (const auto& cookie : out.cookies) {
        // A cookie sid with value 42 and maxAge 0 becomes "sid=42; Max-Age=0; Path=/", which tells
        // the browser to delete it.
        const std::string line = cookie.name + "=" + cookie.value +
                                 "; Max-Age=" + std::to_string(cookie.maxAge) + "; Path=/";
        MHD_add_response_header(r, MHD_HTTP_HEADER_SET_COOKIE, line.c_str());
    }
    if (!out.realm.empty()) {
        status = MHD_HTTP_UNAUTHORIZED;
        const std::string challenge = "Basic realm=\"" + out.realm + "\"";
        MHD_add_response_header(r, MHD_HTTP_HEADER_WWW_AUTHENTICATE, challenge.c_str());
    }
    const MHD_Result result = MHD_queue_response(c, static_cast<unsigned>(status), r);
    // Gives up this function's reference; a queued response keeps its own until it has been sent.
    MHD_destroy_response(r);
    return result;
}

MHD_Result QueueStatus(MHD_Connection* c, int status) {
    Response r;
    r.status = status;
    if (status == MHD_HTTP_METHOD_NOT_ALLOWED) r.headers.emplace_back("Allow", "GET, HEAD, POST");
    return Queue(c, r);
}

class MhdListener final : public Listener {
  public:
    explicit MhdListener(const Limits& limits)
        : limits_(limits),
          watch_(limits.headerDeadline, std::chrono::seconds(limits.idleSeconds)) {}
    ~MhdListener() override { Stop(); }

    bool Start(const std::string& address, uint16_t port, Handler handler,
               std::string* why) override {
        Stop();
        UniqueFd fd = Bind(address, port, why);
        if (!fd) return false;
        sockaddr_storage bound{};
        socklen_t len = sizeof bound;
        getsockname(fd.get(), reinterpret_cast<sockaddr*>(&bound), &len);
        port_ =
            ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                              : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
        handler_ = std::move(handler);
        watch_.Start();
        // The channel wakes the listening thread when a connection's thread
        // ends, so its socket is closed and its place freed at once rather
        // than when the next client comes.
        const unsigned flags = MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD |
                               MHD_USE_POLL | MHD_USE_ITC;
        daemon_ = MHD_start_daemon(
            flags, 0, nullptr, nullptr, &MhdListener::Access, this, MHD_OPTION_LISTEN_SOCKET,
            static_cast<MHD_socket>(fd.get()), MHD_OPTION_CONNECTION_TIMEOUT, limits_.idleSeconds,
            MHD_OPTION_CONNECTION_LIMIT, limits_.total, MHD_OPTION_PER_IP_CONNECTION_LIMIT,
            limits_.perAddress, MHD_OPTION_NOTIFY_CONNECTION, &MhdListener::Connection, this,
            MHD_OPTION_NOTIFY_COMPLETED, &MhdListener::Completed, this, MHD_OPTION_EXTERNAL_LOGGER,
            &MhdListener::Quiet, nullptr, MHD_OPTION_END);
        if (!daemon_) {
            watch_.Stop();
            if (why) *why = "the server could not start";
            return false;
        }
        fd.release();  // closed by MHD_stop_daemon
        return true;
    }

    void Stop() override {
        if (daemon_) MHD_stop_daemon(daemon_);
        daemon_ = nullptr;
        watch_.Stop();
    }
    bool Running() const override { return daemon_ != nullptr; }
    uint16_t Port() const override { return port_; }

  private:
    static UniqueFd Bind(const std::string& address, uint16_t port, std::string* why) {
        sockaddr_storage sa{};
        socklen_t len = 0;
        auto* v4 = reinterpret_cast<sockaddr_in*>(&sa);
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&sa);
        if (inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
            v4->sin_family = AF_INET;
            v4->sin_port = htons(port);
            len = sizeof *v4;
        } else if (inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
            v6->sin6_family = AF_INET6;
            v6->sin6_port = htons(port);
            len = sizeof *v6;
        } else {
            if (why) *why = "not an address: " + address;
            return {};
        }
        UniqueFd fd(::socket(sa.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (!fd) {
            if (why) *why = std::strerror(errno);
            return {};
        }
        const int on = 1;
        setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        // The longest queue the kernel allows: a burst of connections beyond
        // the queue waits out SYN-ACK retries of seconds before it is
        // accepted, or refused by the cap per address.
        if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&sa), len) != 0 ||
            ::listen(fd.get(), SOMAXCONN) != 0) {
            if (why) *why = std::strerror(errno);
            return {};
        }
        return fd;
    }

    static void Quiet(void*, const char*, va_list) {}

    static void Connection(void* cls, MHD_Connection* c, void**,
                           MHD_ConnectionNotificationCode code) {
        auto* self = static_cast<MhdListener*>(cls);
        if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
            self->watch_.Closed(c);
            return;
        }
        const MHD_ConnectionInfo* info =
            MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
        if (info) self->watch_.Opened(c, info->connect_fd);
    }

    static void Completed(void* cls, MHD_Connection* c, void**, MHD_RequestTerminationCode) {
        static_cast<MhdListener*>(cls)->watch_.Answered(c);
    }

    static MHD_Result Access(void* cls, MHD_Connection* c, const char* url, const char* method,
                             const char*, const char*, size_t* uploadSize, void** state) {
        static int started;
        auto* self = static_cast<MhdListener*>(cls);
        const std::string m = method ? method : "";
        if (m != "GET" && m != "HEAD" && m != "POST") {
            self->watch_.RequestIn(c);
            return QueueStatus(c, 405);
        }
        if (!*state) {
            *state = &started;
            if (m == "POST") return MHD_YES;  // the body follows
        }
        if (*uploadSize) {
            *uploadSize = 0;  // posted data is not used
            return MHD_YES;
        }
        self->watch_.RequestIn(c);
        Response out;
        try {
            self->handler_(ReadRequest(c, url, method), out);
        } catch (...) {
            out = Response();
            out.status = 500;
        }
        return Queue(c, out);
    }

    const Limits limits_;
    HeaderWatch watch_;
    MHD_Daemon* daemon_ = nullptr;
    Handler handler_;
    uint16_t port_ = 0;
};

}  // namespace

// The pointer leads into cookies and holds until that vector changes; nullptr means no such
// cookie.
const std::string* Request::Cookie(const std::string& name) const {
    for (const auto& [n, v] : cookies)
        if (EqualNoCase(n, name)) return &v;
    return nullptr;
}

bool Response::SendFile(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd) return false;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // Set only after all checks, so a failed call leaves an earlier file in place.
    file_ = std::move(fd);
    fileSize_ = static_cast<uint64_t>(st.st_size);
    return true;
}

std::unique_ptr<Listener> MakeListener(const Limits& limits) {
    return std::make_unique<MhdListener>(limits);
}

// Uses its own English names because strftime would follow the locale. For example, 784111777
// gives "Sun, 06 Nov 1994 08:49:37 GMT".
std::string HttpDate(int64_t unixSeconds) {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const time_t t = static_cast<time_t>(unixSeconds);
    struct tm tm {};
    gmtime_r(&t, &tm);
    char text[40];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[tm.tm_wday % 7],
                  tm.tm_mday, kMonths[tm.tm_mon % 12], tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                  tm.tm_sec);
    return text;
}

}  // namespace wk::http
