/*
 * Runs two FTP servers as child processes for tests and supplies helpers around them: a
 * certificate maker, a polling wait and a file listing. Both Start methods spawn the server with
 * its output sent to files, then poll through WaitFor until it can be reached, in one case by
 * reading a printed port and in the other by connecting. Stop ends the child and reaps it, and the
 * destructors call it too. Commands reads back the log the server wrote, so a test can check what
 * was sent.
 */
#include "tests/ftp/ftp_server.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <thread>

#include "tests/support/temp_dir.h"

extern char** environ;

namespace wk::test {

FtpServerProcess::~FtpServerProcess() {
    // Does nothing after an explicit Stop, which leaves pid_ at -1.
    Stop();
}

bool HaveFtpServer(bool tls, std::string* why) {
    int rc = 0;
    // Uses the same interpreter as Start, so a module installed for another Python does not count.
    // A failed import makes python3 exit with a non-zero status, which lands in rc.
    RunCommand(std::string("/usr/bin/python3 -c 'import pyftpdlib") + (tls ? ", OpenSSL" : "") +
                   "' 2>/dev/null",
               &rc);
    if (rc != 0 && why)
        *why = tls ? "python3-pyftpdlib or python3-openssl is not installed"
                   : "python3-pyftpdlib is not installed";
    return rc == 0;
}

bool FtpServerProcess::Start(const std::filesystem::path& root,
                             const std::vector<std::string>& extra, std::string* why) {
    root_ = root;
    std::filesystem::create_directories(root_);
    // Both files lie beside root and not in it, so Tree(Root()) lists just what clients uploaded.
    // For a root named "ftproot" they are "ftproot.commands" and "ftproot.out".
    log_ = root_.parent_path() / (root_.filename().string() + ".commands");
    out_ = root_.parent_path() / (root_.filename().string() + ".out");
    std::vector<std::string> args = {"/usr/bin/python3",
                                     (SourceDir() / "tests/ftp/ftp_server.py").string(),
                                     "--root",
                                     root_.string(),
                                     "--log",
                                     log_.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of args, so args must not change between here and the
    // spawn. The list has to end with a null pointer.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // O_TRUNC drops a port line left by an earlier run, which the wait below would otherwise take
    // for the new one.
    posix_spawn_file_actions_addopen(&fa, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, (out_.string() + ".err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The error comes back as the return value and not in errno. There is no PATH search, hence
    // the full path in argv[0].
    const int rc = posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) {
        pid_ = -1;
        if (why) *why = "cannot start the FTP server";
        return false;
    }
    const bool up = WaitFor(
        [&] {
            const std::string out = ReadFileBytes(out_);
            const size_t at = out.find("PORT ");
            // Waits for the line end as well: the file may be read while "PORT 2121" has got no
            // further than "PORT 21", which would parse as a wrong port.
            if (at == std::string::npos || out.find('\n', at) == std::string::npos) return false;
            port_ = std::stoi(out.substr(at + 5));
            return true;
        },
        std::chrono::seconds(15));
    // After a timeout pid_ stays set, so Stop or the destructor still ends the child.
    if (!up && why) *why = "the FTP server did not start: " + ReadFileBytes(out_.string() + ".err");
    return up;
}

void FtpServerProcess::Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    // Blocks until the child is gone, so its port is closed and no zombie remains when Stop
    // returns.
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

std::vector<std::string> FtpServerProcess::Commands() const {
    std::vector<std::string> lines;
    std::ifstream f(log_);
    // A log that does not exist yet gives an empty list.
    for (std::string l; std::getline(f, l);) lines.push_back(l);
    return lines;
}

namespace {

pid_t Spawn(const std::vector<std::string>& args, const std::filesystem::path& out) {
    // argv needs writable char pointers, so the constant arguments are copied first.
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Must follow the open of descriptor 1: file actions run in order, and stderr is to share the
    // file opened there.
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    return rc == 0 ? pid : -1;
}

// A free port on loopback at this moment.
int FreePort() {
    // Binding to port 0 lets the system pick. The socket closes when the script ends, so another
    // process can take the port before the server does; VsftpdProcess::Start therefore tries up to
    // three times.
    const std::string out = RunCommand(
        "/usr/bin/python3 -c \"import socket;s=socket.socket();"
        "s.bind(('127.0.0.1',0));print(s.getsockname()[1])\"");
    return out.empty() ? 0 : std::stoi(out);
}

}  // namespace

VsftpdProcess::~VsftpdProcess() {
    Stop();
}

bool VsftpdProcess::Start(const std::filesystem::path& folder, const std::string& pem,
                          bool tlsRequired, std::string* why) {
    if (!std::filesystem::exists("/usr/sbin/vsftpd")) {
        if (why) *why = "vsftpd is not installed";
        return false;
    }
    if (geteuid() != 0) {
        if (why) *why = "vsftpd runs only as root";
        return false;
    }
    folder_ = folder;
    namespace fs = std::filesystem;
    fs::create_directories(folder_ / "root/up");
    fs::create_directories(folder_ / "empty");
    // The anonymous root must not be writable by the ftp user; its "up" must.
    fs::permissions(folder_ / "root", fs::perms(0755));
    // Modes are set after creation because the umask cuts those of newly made folders.
    fs::permissions(folder_ / "root/up", fs::perms(0777));
    // vsftpd looks for a pid and pem readable as root only: fine as root.
    for (int attempt = 0; attempt < 3; ++attempt) {
        port_ = FreePort();
        const std::string required = tlsRequired ? "YES" : "NO";
        // background=NO keeps vsftpd the direct child, so pid_ is the process that listens.
        // log_ftp_protocol=YES writes the command lines that Commands looks for.
        WriteFileBytes(
            folder_ / "vsftpd.conf",
            "listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\nlisten_port=" +
                std::to_string(port_) +
                "\nbackground=NO\nanonymous_enable=YES\nlocal_enable=NO\n"
                "write_enable=YES\nanon_upload_enable=YES\n"
                "anon_mkdir_write_enable=YES\nanon_other_write_enable=YES\n"
                "anon_umask=022\nno_anon_password=YES\nanon_root=" +
                (folder_ / "root").string() +
                "\nssl_enable=YES\nallow_anon_ssl=YES\nforce_anon_logins_ssl=" + required +
                "\nforce_anon_data_ssl=" + required + "\nrsa_cert_file=" + pem +
                "\nrequire_ssl_reuse=NO\nsecure_chroot_dir=" + (folder_ / "empty").string() +
                "\nseccomp_sandbox=NO\nlog_ftp_protocol=YES\nvsftpd_log_file=" +
                (folder_ / "vsftpd.log").string() +
                "\nxferlog_enable=YES\ndual_log_enable=YES\nsyslog_enable=NO\n");
        pid_ = Spawn({"/usr/sbin/vsftpd", (folder_ / "vsftpd.conf").string()}, folder_ / "out");
        if (pid_ <= 0) break;
        // Up once it answers on its port.
        const bool up = WaitFor(
            [&] {
                int rc = 0;
                RunCommand(
                    "/usr/bin/python3 -c \"import socket;socket.create_connection(("
                    "'127.0.0.1'," +
                        std::to_string(port_) + "),1).close()\" 2>/dev/null",
                    &rc);
                // Also ends the wait when the child has exited, instead of polling a dead server
                // for 10 seconds. This waitpid reaps it.
                return rc == 0 || waitpid(pid_, nullptr, WNOHANG) == pid_;
            },
            std::chrono::seconds(10));
        // Tells the two ways out of the wait apart: waitpid gives 0 for a child still running, and
        // -1 for one already reaped above.
        if (up && waitpid(pid_, nullptr, WNOHANG) == 0) return true;
        pid_ = -1;  // the port was taken meanwhile: another one
    }
    if (why) *why = "vsftpd did not start: " + ReadFileBytes(folder_ / "out");
    return false;
}

void VsftpdProcess::Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

std::vector<std::string> VsftpdProcess::Commands() const {
    std::vector<std::string> lines;
    std::ifstream f(folder_ / "vsftpd.log");
    const std::string mark = "FTP command: Client \"127.0.0.1\", \"";
    for (std::string l; std::getline(f, l);) {
        const size_t at = l.find(mark);
        if (at == std::string::npos) continue;
        std::string cmd = l.substr(at + mark.size());
        if (!cmd.empty() && cmd.back() == '"') cmd.pop_back();
        lines.push_back(cmd);
    }
    return lines;
}

std::string MakeTestCertificate(const std::filesystem::path& folder, const std::string& name) {
    if (!HaveProgram("openssl")) return {};
    const auto key = folder / (name + ".key"), crt = folder / (name + ".crt"),
               pem = folder / (name + ".pem");
    int rc = 0;
    // The client connects to an IP address, so the address is also given as a subjectAltName for
    // host checks.
    RunCommand(
        "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
        "-addext subjectAltName=IP:127.0.0.1 -keyout '" +
            key.string() + "' -out '" + crt.string() + "' 2>/dev/null",
        &rc);
    if (rc != 0) return {};
    // The .pem with key and certificate is for the server. The returned .crt holds the certificate
    // alone, for the client to trust.
    WriteFileBytes(pem, ReadFileBytes(key) + ReadFileBytes(crt));
    return crt.string();
}

bool WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Tested before the deadline, so pred runs at least once even with a zero timeout. A slow
        // pred can overrun the deadline.
        if (pred()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::set<std::string> Tree(const std::filesystem::path& root) {
    std::set<std::string> files;
    // Throws when root does not exist. Empty folders leave no trace in the result, as just regular
    // files are listed.
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        if (e.is_regular_file()) files.insert(std::filesystem::relative(e.path(), root).string());
    return files;
}

}  // namespace wk::test
