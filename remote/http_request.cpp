// The request handler: mode, login, pictures on request, pages, files, 404.
#include "remote/http_request.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/core/globals.h"
#include "app/core/log.h"
#include "app/core/names.h"
#include "app/core/system.h"
#include "platform/sync/clock.h"
#include "remote/pages.h"

namespace wk {
namespace {

constexpr const char* kServer = "Wyrl Camera";
constexpr int kCookieMaxAge = 2592000;

std::string ErrorPage(const std::string& text) {
    return "<html><head><title>Error</title></head><body><h1>" + text + "</h1></body></html>";
}

std::string Extension(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

void NoCache(http::Response& r, const char* cacheControl) {
    // Expires is put two days (2 * 86400 seconds) before now, so a cache that ignores the other
    // headers still finds the reply stale.
    const int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(CurrentClock().Now().time_since_epoch())
            .count();
    r.headers.emplace_back("Pragma", "no-cache");
    r.headers.emplace_back("Cache-Control", cacheControl);
    r.headers.emplace_back("Expires", http::HttpDate(now - 2 * 86400));
    r.headers.emplace_back("Date", http::HttpDate(now));
    r.headers.emplace_back("Last-Modified", http::HttpDate(now));
}

void EnsureCookie(const http::Request& req, http::Response& resp, const char* name,
                  const char* value) {
    if (!req.Cookie(name)) resp.cookies.push_back({name, value, kCookieMaxAge});
}

void NotFound(http::Response& r, bool wap) {
    r.status = 404;
    r.body = wap ? std::string() : ErrorPage("Not Found");
}

// The picture road: 404 for every failure, with nothing of its own.
void Picture(const ServeContext& ctx, const PictureName& p, bool wap, http::Response& r) {
    r.status = 404;
    // Only what the mode's picture maker writes is asked for, before any work.
    const bool served =
        wap ? (p.extension == "wbmp" || p.extension == "gif" || p.extension == "jpg")
            : p.extension == "jpg";
    CameraPort* cams = ctx.cameras;
    // Picture names count cameras from 1, the camera port from 0; a name with camera 0 becomes -1
    // and fails the range check below.
    const int index = p.camera - 1;
    if (!served || !cams || index < 0 || index >= cams->CameraCount() || !cams->Running(index))
        return;
    const PictureMode mode = wap ? PictureMode::Wap : PictureMode::Html;
    const std::string name = MakePictureName(p);
    if (!cams->ClaimPictureRequest(index, mode, name)) return;
    const double fps = cams->SystemFps(index);
    // Allows one frame time on top of the fixed wait: at 4 frames a second 250 + 15000 = 15250 ms.
    // Below one frame a second, a frame counts as 1000 ms, which also keeps a rate of zero out of
    // the division.
    const uint32_t frameMs = fps >= 1.0 ? static_cast<uint32_t>(1000.0 / fps) : 1000;
    const uint32_t timeout = frameMs + PictureRequestTimeout;
    static const std::atomic<bool> never{false};
    const std::atomic<bool>& stopping = ctx.stopping ? *ctx.stopping : never;
    if (!cams->WaitPictureServed(index, mode, timeout, stopping)) {
        // A wait cut short by the server stopping is no timeout and is not logged.
        if (!stopping)
            WriteLog(NowText() + " OczekujNaFalseBlock - " + std::to_string(timeout) + "ms");
        return;
    }
    if (ctx.pictureServed) ctx.pictureServed();
    const std::string file = (wap ? ctx.wmlDir : ctx.htmlDir) + name;
    if (!r.SendFile(file)) return;
    r.status = 200;
    r.contentType = p.extension == "wbmp"  ? "image/vnd.wap.wbmp"
                    : p.extension == "gif" ? "image/gif"
                                           : "image/jpeg";
    NoCache(r, "no-cache, max-age=0");
}

// A page built from its template; an empty page is an internal failure.
void Page(http::Response& r, std::string page) {
    if (page.empty()) {
        r.status = 500;
        r.body.clear();
        return;
    }
    r.body = std::move(page);
}

// Matches the whole name, kam1 to kam4 with the given extension. On no match camera keeps its
// value, so the caller's 0 goes on meaning "no camera".
bool CameraPage(const std::string& name, const char* ext, int& camera) {
    for (int n = 1; n <= 4; ++n)
        if (name == "kam" + std::to_string(n) + "." + ext) {
            camera = n;
            return true;
        }
    return false;
}

bool Authorised(const ServeContext& ctx, const http::Request& req) {
    std::string user, password;
    if (!ctx.credentials || !ctx.credentials(user, password) || user.empty()) return false;
    if (!req.hasAuth) return false;
    // Both compared whole, so the time tells nothing of where they differ.
    const bool userOk = SameSecret(req.user, user);
    const bool passwordOk = SameSecret(req.password, password);
    return userOk && passwordOk;
}

// A login is judged in its address's turn: while the address owes a delay
// even the right one waits, so a quick answer tells nothing.
bool LoggedIn(const ServeContext& ctx, const http::Request& req) {
    if (!ctx.authEnabled) return true;
    const bool right = Authorised(ctx, req);
    if (!req.hasAuth || !ctx.throttle) return right;
    static const std::atomic<bool> never{false};
    return ctx.throttle->Take(req.peer, right, ctx.stopping ? *ctx.stopping : never) && right;
}

}  // namespace

AuthThrottle::AuthThrottle(FailedLogins* logins)
    : logins_(logins ? *logins : ProgramFailedLogins()) {}

bool AuthThrottle::Take(const std::string& peer, bool right, const std::atomic<bool>& stopping) {
    ++waiting_;
    bool judged = false;
    for (;;) {
        const FailedLogins::Turn turn = logins_.Take(peer, right);
        if (turn.taken) {
            judged = turn.wait.count() == 0 || Delay(turn.wait, stopping);
            break;
        }
        if (!Delay(turn.wait, stopping)) break;
    }
    --waiting_;
    return judged;
}

bool AuthThrottle::Delay(std::chrono::milliseconds ms, const std::atomic<bool>& stopping) {
    std::unique_lock lock(mutex_);
    // The wait releases the mutex, so other addresses are counted meanwhile. The flag decides, not
    // the wake-up: a Wake without stopping set lets the sleeper go on waiting for the rest of its
    // time.
    return !wake_.wait_for(lock, ms, [&] { return stopping.load(); });
}

void AuthThrottle::Wake() {
    // Taking the mutex closes the gap between a sleeper's look at the flag and its falling asleep,
    // where a notification would be lost. The flag must be set before this call.
    std::lock_guard lock(mutex_);
    wake_.notify_all();
}

bool WapMode(const http::Request& request, const std::string& name) {
    static const char* const kWapTypes[] = {
        "text/vnd.wap.wml", "image/vnd.wap.wbmp", "application/vnd.wap.wmlc",
        "application/vnd.wap.wmlscriptc", "text/vnd.wap.wmlscript"};
    for (const char* t : kWapTypes)
        if (request.accept.find(t) != std::string::npos) return true;
    // A client that accepts anything is judged by what it asks for: kam1.wml gives WAP mode,
    // kam1.html does not. A request without an Accept header gets the HTML mode.
    if (request.hasAccept && request.accept == "*/*") {
        const std::string ext = Extension(name);
        return ext == "wml" || ext == "wbmp";
    }
    return false;
}

std::string ContainedFile(const std::string& folder, const std::string& name) {
    // Refuses doubtful names before the disk is touched. Two dots are refused anywhere, so a name
    // such as a..b.jpg fails too.
    if (name.empty() || folder.empty() || name.front() == '/' ||
        name.find("..") != std::string::npos || name.find('\\') != std::string::npos)
        return {};
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f) return {};
    std::error_code ec;
    const std::filesystem::path root = std::filesystem::canonical(folder, ec);
    if (ec) return {};
    // The weak form accepts a file that does not exist, so a missing name passes here and the
    // caller has to test for a regular file. The folder itself must exist.
    const std::filesystem::path file = std::filesystem::weakly_canonical(root / name, ec);
    if (ec) return {};
    // Inside the folder, after every link was followed.
    const auto [r, f] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
    // Compares whole path components: the root must be used up and something must remain. So
    // /srv/www2/a is not inside /srv/www, and the folder itself is no file of its own.
    if (r != root.end() || f == file.end()) return {};
    return file.string();
}

void HandleRequest(const ServeContext& ctx, const http::Request& req, http::Response& resp) {
    std::string name = req.path;
    if (!name.empty() && name.front() == '/') name.erase(0, 1);
    const bool wap = WapMode(req, name);
    resp.headers.emplace_back("Server", kServer);

    if (!LoggedIn(ctx, req)) {
        resp.realm = kServer;
        resp.body = wap ? std::string() : ErrorPage("Authentication failed");
        if (wap) resp.contentType = "text/vnd.wap.wml";
        return;
    }

    if (auto p = ParsePictureName(name)) {
        Picture(ctx, *p, wap, resp);
        return;
    }

    if (wap) resp.contentType = "text/vnd.wap.wml";
    int camera = 0;
    if (name == "login_ok.html" || CameraPage(name, "html", camera)) {
        NoCache(resp, "no-cache, max-age=0");
        EnsureCookie(req, resp, "wk_dimx", "320");
        EnsureCookie(req, resp, "wk_dimy", "240");
        EnsureCookie(req, resp, "wk_ref", "10");
        EnsureCookie(req, resp, "wk_q", "50");
        Page(resp, camera ? BuildKamHtml(camera) : BuildLoginOkHtml());
        return;
    }
    if (name == "login_ok.wml" || ParsePictureNameExt(name) || CameraPage(name, "wml", camera)) {
        NoCache(resp, "no-cache, max-age=0, must-revalidate");
        if (camera) {
            Page(resp, BuildKamWml(camera));
        } else {
            std::string settings = name;
            RemoveFileExt(settings);
            Page(resp, BuildLoginOkWml(settings));
        }
        return;
    }

    const std::string file = ContainedFile(wap ? ctx.wmlDir : ctx.htmlDir, name);
    std::error_code ec;
    if (file.empty() || !std::filesystem::is_regular_file(file, ec)) {
        NotFound(resp, wap);
        return;
    }
    const std::string ext = Extension(file);
    if (ext == "wbmp" || ext == "gif" || ext == "jpg") {
        if (!resp.SendFile(file)) {
            NotFound(resp, wap);
            return;
        }
        resp.contentType = ext == "wbmp"  ? "image/vnd.wap.wbmp"
                           : ext == "gif" ? "image/gif"
                                          : "image/jpeg";
        return;
    }
    std::string text;
    if (ReadTextFileAsLine(file, text) != 0) {
        resp.status = 500;
        return;
    }
    resp.body = std::move(text);
}

}  // namespace wk
