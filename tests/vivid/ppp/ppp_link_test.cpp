// The dial-up line for real, inside the test machine: a provider's pppd in a
// network namespace of its own, with a small web server there, joined by a
// pseudo-terminal pair to the pppd that the connection object dials through
// the program's own dialer; the route detector watches the machine's own
// namespace.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "app/core/globals.h"
#include "notify/http_get.h"
#include "notify/internet.h"

extern char** environ;

namespace wk::vivid {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char* const kBody = "across the link\n";

void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The provider: a new network namespace with busybox's web server on port
// 80, and pppd talking over the pty master on its standard input and output.
class Provider {
  public:
    explicit Provider(int master) {
        Write("/tmp/www/hello.txt", kBody);
        const std::string script =
            "ip link set lo up && httpd -p 80 -h /tmp/www && "
            "exec /usr/sbin/pppd notty noauth local nodetach noccp novj "
            "logfile /tmp/provider.log 10.77.0.1:10.77.0.2";
        const char* argv[] = {"/bin/unshare", "-n", "/bin/sh", "-c", script.c_str(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, master, 0);
        posix_spawn_file_actions_adddup2(&actions, master, 1);
        started_ = ::posix_spawn(&pid_, argv[0], &actions, nullptr, const_cast<char**>(argv),
                                 environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Provider() {
        if (started_ && !ended_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool started() const { return started_; }
    // True once the provider's pppd has ended within the deadline.
    bool EndsWithin(std::chrono::milliseconds deadline) {
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (!ended_ && std::chrono::steady_clock::now() < end) {
            ended_ = ::waitpid(pid_, nullptr, WNOHANG) == pid_;
            if (!ended_) std::this_thread::sleep_for(50ms);
        }
        return ended_;
    }

  private:
    pid_t pid_ = -1;
    bool started_ = false;
    bool ended_ = false;
};

std::string Logs() {
    return "\nprogram log:\n" + Read(LogFileName) + "\nprovider's pppd:\n" +
           Read("/tmp/provider.log") + "\nour pppd:\n" + Read("/tmp/line.log");
}

TEST(PppLink, ADialBringsTheLinkUpAndTheHangUpTakesItDown) {
    int argc = 1;
    char name[] = "wk_ppp_guest";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    LogFileName = "/tmp/log.txt";

    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string tty = ::ptsname(master);
    // Raw from the start: an echo before our pppd opens the line would look
    // like a looped-back line to the provider. Held open to the end: while
    // no one has the line open, the provider would read a hang-up.
    const int slave = ::open(tty.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);
    termios t{};
    ASSERT_EQ(::tcgetattr(slave, &t), 0);
    ::cfmakeraw(&t);
    ASSERT_EQ(::tcsetattr(slave, TCSANOW, &t), 0);
    fs::create_directories("/var/run");  // pppd's pid files and database
    Provider provider(master);
    ASSERT_TRUE(provider.started());

    Write("/etc/ppp/options", "");
    Write("/etc/ppp/peers/Line", tty +
                                     "\nnoauth\nlocal\ndefaultroute\nnoccp\nnovj\nmaxfail 1\n"
                                     "logfile /tmp/line.log\n10.77.0.2:10.77.0.1\n");
    CfgConnectMode = 3;
    CfgDialUpEntry = "Line";
    TInternet internet;  // the kernel's routes and pppd, as in the program
    ASSERT_EQ(internet.DialUpEntry(), "Line");
    int connecting = 0, states = 0;
    internet.OnDialUp_Connecting = [&](QObject*) { ++connecting; };
    internet.OnStateChanged = [&](QObject*) { ++states; };
    EXPECT_FALSE(internet.CheckNow());
    std::string text = "old";
    EXPECT_EQ(HTTPGet("http://10.77.0.1", "/hello.txt", text), -1);  // no way there yet
    EXPECT_EQ(text, "");

    ASSERT_EQ(internet.Connect(), 0) << Logs();
    EXPECT_EQ(connecting, 1);
    EXPECT_EQ(states, 1);
    EXPECT_TRUE(internet.Online());
    EXPECT_EQ(internet.GetLocalIP(), "10.77.0.2");
    EXPECT_TRUE(fs::exists("/sys/class/net/ppp0"));
    EXPECT_EQ(HTTPGet("http://10.77.0.1", "/hello.txt", text), 0) << Logs();
    EXPECT_EQ(text, kBody);

    EXPECT_EQ(internet.Disconnect(), 0) << Logs();
    EXPECT_EQ(states, 2);
    EXPECT_FALSE(internet.Online());
    EXPECT_EQ(internet.GetLocalIP(), "");
    EXPECT_FALSE(fs::exists("/sys/class/net/ppp0"));
    EXPECT_EQ(HTTPGet("http://10.77.0.1", "/hello.txt", text), -1);
    // The provider saw the line end and stopped too.
    EXPECT_TRUE(provider.EndsWithin(20s)) << Logs();
    ::close(slave);
    ::close(master);
}

}  // namespace
}  // namespace wk::vivid
