#include "tests/http/netns.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <thread>

#include "tests/support/temp_dir.h"

namespace wk::test {

namespace fs = std::filesystem;

// Does not report failure by itself: error_ is left non-empty and Ok tells the caller.
NetNamespace::NetNamespace() {
    if (geteuid() != 0) {
        error_ = "network namespaces need root";
        return;
    }
    if (!HaveProgram("ip")) {
        error_ = "ip (iproute2) is not installed";
        return;
    }
    std::random_device rd;
    const unsigned r = rd();
    name_ = "wkweb-" + std::to_string(getpid()) + "-" + std::to_string(r % 100000);
    // The third part stays within 1 to 250: r = 1000 gives 1000 % 250 + 1 = 1, so 10.213.1.2. The
    // process id and random number in the name keep parallel runs apart.
    address_ = "10.213." + std::to_string(r % 250 + 1) + ".2";
    int rc = 0;
    // The steps are chained with &&, so the first failure stops the rest and its status arrives in
    // rc.
    const std::string out = RunCommand(
        "ip netns add " + name_ + " 2>&1 && ip -n " + name_ +
            " link add wkv0 type veth peer name wkv1 2>&1 && ip -n " + name_ +
            " link set lo up && ip -n " + name_ + " link set wkv0 up && ip -n " + name_ +
            " link set wkv1 up && ip -n " + name_ + " addr add " + address_ + "/24 dev wkv0 2>&1" +
            // The program counts as online only with a default route.
            " && ip -n " + name_ + " route add default dev wkv0 2>&1",
        &rc);
    // Set even after a failure, because the namespace may exist although a later step failed.
    // Deleting it also removes the veth pair.
    made_ = true;
    if (rc != 0) error_ = "no private network namespace here: " + out;
}

NetNamespace::~NetNamespace() {
    if (made_) RunCommand("ip netns del " + name_ + " 2>/dev/null");
}

bool NetNamespace::Ok(std::string* why) const {
    if (why) *why = error_;
    return error_.empty();
}

std::string NetNamespace::AddAddress(int host) const {
    std::string address = address_.substr(0, address_.rfind('.') + 1) + std::to_string(host);
    int rc = 0;
    RunCommand("ip -n " + name_ + " addr add " + address + "/24 dev wkv1 2>&1", &rc);
    if (rc != 0) address.clear();
    return address;
}

// The prefix covers just the first command of a shell line; in "a; b" the second would run outside
// the namespace.
std::string NetNamespace::Run(const std::string& command, int* rc) const {
    return RunCommand("ip netns exec " + name_ + " " + command, rc);
}

NsProgram::~NsProgram() {
    Stop();
}

// True means only that the fork worked. If the command cannot be executed, the child ends with 127
// and Running soon turns false.
bool NsProgram::Start(const NetNamespace& ns, const fs::path& program,
                      const std::vector<std::string>& env, const fs::path& output) {
    // ip and env each replace themselves with the next command, so pid_ ends up being the
    // program's own and signals reach it directly.
    std::vector<std::string> args{"ip", "netns", "exec", ns.Name(), "env"};
    for (const auto& e : env) args.push_back(e);
    args.push_back(program.string());
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
        // Opened before the change of folder, so a relative output path refers to the test's
        // folder. The program path is used after it and should be absolute.
        const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        chdir(program.parent_path().c_str());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // _exit skips the exit handlers and buffered output inherited from the test process, which
        // must not run twice.
        _exit(127);
    }
    return true;
}

// Also reaps the child: once it has ended, pid_ becomes -1, so a later kill cannot hit a reused
// process id.
bool NsProgram::Running() {
    if (pid_ <= 0) return false;
    int st = 0;
    if (waitpid(pid_, &st, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

bool NsProgram::Terminate(std::chrono::milliseconds timeout) {
    if (pid_ <= 0) return true;
    kill(pid_, SIGTERM);
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (Running()) {
        // The process is left running with pid_ intact, so Stop can still end it.
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

void NsProgram::Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Running() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Still alive after 10 seconds: SIGKILL cannot be ignored, so the blocking wait ends and
    // leaves no zombie.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

bool LayOutProgramFolder(const fs::path& dir, fs::path* program) {
    const fs::path built = BinaryDir() / "app" / "wyrlakamera";
    const fs::path converter = BinaryDir() / "tools" / "wbmpconv" / "wbmpconv.exe";
    if (!fs::exists(built) || !fs::exists(converter)) return false;
    std::error_code ec;
    fs::create_directories(dir / "Konwerter");
    fs::copy_file(converter, dir / "Konwerter" / "wbmpconv.exe",
                  fs::copy_options::overwrite_existing, ec);
    // A link avoids copying the binary, but cannot cross file systems; then a copy is made.
    fs::create_hard_link(built, dir / "wyrlakamera", ec);
    if (ec) fs::copy_file(built, dir / "wyrlakamera", ec);
    for (const char* d : {"WWW", "WAP"})
        fs::copy(SourceDir() / "resources" / d, dir / d,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    *program = dir / "wyrlakamera";
    return true;
}

std::string CurlResult::Header(const std::string& lowerName) const {
    std::istringstream in(headers);
    for (std::string line; std::getline(in, line);) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(), ::tolower);
        if (name != lowerName) continue;
        std::string value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.pop_back();
        return value;
    }
    return {};
}

int CurlResult::Count(const std::string& lowerName) const {
    int n = 0;
    std::istringstream in(headers);
    for (std::string line; std::getline(in, line);) {
        // A line without a colon is taken whole, so the status line is compared as a name and does
        // not match a header.
        std::string name = line.substr(0, line.find(':'));
        std::transform(name.begin(), name.end(), name.begin(), ::tolower);
        if (name == lowerName) ++n;
    }
    return n;
}

CurlResult CurlIn(const NetNamespace& ns, const std::string& url, const std::string& options,
                  const fs::path& body) {
    CurlResult r;
    r.body = body;
    const fs::path headers = body.string() + ".headers";
    // With -s and the body sent to a file, the status code is all that curl prints. The quotes
    // protect the paths and URL from the shell, so these must not contain a single quote
    // themselves.
    const std::string out =
        ns.Run("curl -s --noproxy '*' --max-time 30 " + options + " -o '" + body.string() +
               "' -D '" + headers.string() + "' -w '%{http_code}' '" + url + "'");
    // curl prints 000 when no answer came, which gives 0.
    r.status = std::atoi(out.c_str());
    r.headers = ReadFileBytes(headers);
    return r;
}

std::pair<int, int> PnmSize(const std::string& pnm) {
    std::istringstream in(pnm);
    std::string magic;
    int w = 0, h = 0;
    // "P6\n320 240\n255\n" gives {320, 240}. A comment between the fields stops the number parsing
    // and gives {0, 0}.
    if (!(in >> magic >> w >> h) || magic.size() != 2 || magic[0] != 'P') return {0, 0};
    return {w, h};
}

}  // namespace wk::test
