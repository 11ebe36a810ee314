// libFuzzer target over the request handler: path, Accept header, cookies
// and login from the input. Whatever comes, no file outside the WWW and WAP
// folders is ever served, and every picture slot is claimed under a
// canonical picture name.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/core/globals.h"
#include "app/core/names.h"
#include "notify/camera_port.h"
#include "remote/http_request.h"

namespace {

namespace fs = std::filesystem;

// Names are appended to g_www and g_wap without a separator, so both must end in a slash. That
// slash also keeps the prefix test in Inside from accepting a sibling folder whose name merely
// begins the same way.
std::string g_root, g_www, g_wap;

// Runs at exit. remove_all deletes symbolic links themselves and does not follow them, so the
// links to the root and to /etc made below leave their targets alone.
void RemoveRoot() {
    std::error_code ec;
    fs::remove_all(g_root, ec);
}

void Write(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

// Pictures appear the moment they are asked for.
class InstantCameras final : public wk::CameraPort {
  public:
    int CameraCount() const override { return 4; }
    bool Running(int) const override { return true; }
    double SystemFps(int) const override { return 25; }
    bool SharesPictures(int) const override { return true; }
    bool Motion(int) const override { return false; }
    // Checks the name by a round trip: parsing it and building it again must give the same text. A
    // slash is refused as well, because the name is appended to a folder. A trap ends the process,
    // which libFuzzer reports together with the input.
    bool ClaimPictureRequest(int, wk::PictureMode mode, const std::string& name) override {
        auto p = wk::ParsePictureName(name);
        if (!p || wk::MakePictureName(*p) != name || name.find('/') != std::string::npos)
            __builtin_trap();
        claimed_ = (mode == wk::PictureMode::Wap ? g_wap : g_www) + name;
        return true;
    }
    bool PictureRequestPending(int, wk::PictureMode) const override { return false; }
    // Writes the file of the latest claim, whatever camera or mode is passed, so a claim has to
    // come first.
    bool WaitPictureServed(int, wk::PictureMode, uint32_t, const std::atomic<bool>&) override {
        Write(claimed_, "picture");
        return true;
    }
    void WakePictureWaits() override {}
    void SetPeerFrameRequest(int, bool) override {}
    bool OutputFormat(int, std::vector<uint8_t>&) const override { return false; }

  private:
    std::string claimed_;
};

InstantCameras g_cameras;
wk::ServeContext g_ctx;

// rfind with position 0 matches only at the start, so this is a plain prefix test on text. It
// needs paths with links and ".." already resolved.
bool Inside(const std::string& file) {
    return file.rfind(g_www, 0) == 0 || file.rfind(g_wap, 0) == 0;
}

// Splits the input at NUL bytes into fields; missing fields are empty.
std::vector<std::string> Fields(const uint8_t* data, size_t size) {
    std::vector<std::string> out(1);
    for (size_t i = 0; i < size; ++i) {
        // Only the first five NULs split; later ones stay in the sixth field. "a", NUL, "b" gives
        // "a", "b" and four empty fields.
        if (data[i] == 0 && out.size() < 6)
            out.emplace_back();
        else
            out.back() += static_cast<char>(data[i]);
    }
    out.resize(6);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char tmpl[] = "/tmp/wk-fuzz-XXXXXX";
    // The canonical path matters where /tmp is itself a link: /proc/self/fd reports resolved
    // paths, and Inside compares them with folders built from this root.
    const std::string root = fs::canonical(mkdtemp(tmpl)).string();
    g_root = root;
    // Registered after the static strings were constructed, so it runs before g_root is destroyed.
    std::atexit(RemoveRoot);
    wk::SetProgramFolders(root);
    g_www = wk::WwwDir;
    g_wap = wk::WapDir;
    fs::create_directories(g_www + "sub");
    fs::create_directories(g_wap);
    Write(root + "/secret.txt", "TOPSECRET");
    Write(g_www + "index.html", "<html>\r\nindex\r\n</html>");
    Write(g_www + "tlo.jpg", "jpeg");
    Write(g_www + "sub/a.gif", "gif");
    Write(g_wap + "index.wml", "<wml/>");
    std::error_code ec;
    // Three ways out that the request text does not show: a link to one file, one to the whole
    // root and one to /etc.
    fs::create_symlink(root + "/secret.txt", g_www + "out.txt", ec);
    fs::create_symlink(root, g_www + "up", ec);
    fs::create_symlink("/etc", g_wap + "etc", ec);
    g_ctx.htmlDir = g_www;
    g_ctx.wmlDir = g_wap;
    g_ctx.cameras = &g_cameras;
    g_ctx.credentials = [](std::string& u, std::string& p) {
        u = "admin";
        p = "Secret12";
        return true;
    };
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> f = Fields(data, size);
    wk::http::Request q;
    q.method = "GET";
    q.path = "/" + f[0];
    q.accept = f[1];
    // An empty field stands for a missing header, not for a header with an empty value.
    q.hasAccept = !f[1].empty();
    // "name=value;name=value"
    size_t start = 0;
    while (start < f[2].size()) {
        size_t end = f[2].find(';', start);
        if (end == std::string::npos) end = f[2].size();
        const std::string item = f[2].substr(start, end - start);
        // "a=1;b" gives the cookies a with value 1 and b with an empty value. An empty item, as in
        // ";;", becomes a cookie with an empty name.
        const size_t eq = item.find('=');
        q.cookies.emplace_back(item.substr(0, eq),
                               eq == std::string::npos ? "" : item.substr(eq + 1));
        start = end + 1;
    }
    // Most inputs log in, so the roads behind the login are reached.
    q.hasAuth = f[3] != "-";
    q.user = f[3].empty() ? "admin" : f[3];
    q.password = f[4].empty() ? "Secret12" : f[4];
    // g_ctx is kept between inputs, so this is set anew each time.
    g_ctx.authEnabled = f[5] != "open";

    wk::http::Response r;
    wk::HandleRequest(g_ctx, q, r);
    if (r.HasFile()) {
        char target[4096];
        // Asks the kernel which file is really open, so links followed on the way cannot hide the
        // target.
        const std::string link = "/proc/self/fd/" + std::to_string(r.FileFd());
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0) __builtin_trap();
        // readlink does not terminate the text; the byte held back above leaves room for this
        // zero.
        target[n] = 0;
        if (!Inside(target)) __builtin_trap();
    }
    if (r.body.find("TOPSECRET") != std::string::npos) __builtin_trap();
    // Never an empty 200: an answer without content is an error or a challenge.
    if (r.status == 200 && r.realm.empty() && r.body.empty() && !r.HasFile()) __builtin_trap();
    return 0;
}
