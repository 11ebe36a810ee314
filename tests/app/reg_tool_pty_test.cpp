// The interactive account prompt of wyrlakamera-reg, typed at a real
// pseudo-terminal as a new user would.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "app/core/globals.h"
#include "app/core/system.h"
#include "platform/settings/registry.h"
#include "tests/platform/test_helpers.h"
#include "tests/support/temp_dir.h"

namespace wk {
namespace {

// The tool on a pseudo-terminal: what it wrote so far, and typing.
class Terminal {
  public:
    // forkpty makes the new terminal the child's stdin, stdout and stderr, so the tool behaves as
    // if a person were typing. execl returns only when it fails, and _exit then leaves without
    // running the exit handlers copied from the test process.
    explicit Terminal(const std::string& settingsFile) {
        pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            ::execl(WK_REG_TOOL, WK_REG_TOOL, "--file", settingsFile.c_str(), "provision",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    // Ends and reaps a tool that is still running, for example when a failed ASSERT left the test
    // early. Exit sets pid_ to -1, so a process already reaped is not signalled.
    ~Terminal() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) ::close(master_);
    }
    bool Started() const { return pid_ > 0; }

    // Reads until text appears after the last mark, or 30 s pass (a loaded
    // machine starts the tool slowly).
    bool WaitFor(const std::string& text) {
        // Fixed once, so output that keeps trickling in cannot stretch the wait.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (screen_.find(text, mark_) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{master_, POLLIN, 0};
            // Both a time-out and an interrupted poll go back to the loop head, where the time
            // left decides.
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char buf[512];
            const ssize_t n = ::read(master_, buf, sizeof buf);
            // On Linux the read fails once the tool's side of the terminal is closed, so the text
            // can no longer come.
            if (n <= 0) return false;
            screen_.append(buf, static_cast<size_t>(n));
        }
        // Moving past the match lets the same prompt be awaited again in the next round without
        // finding the old one.
        mark_ = screen_.find(text, mark_) + text.size();
        return true;
    }
    void Type(const std::string& line) {
        const std::string all = line + "\n";
        ASSERT_EQ(::write(master_, all.data(), all.size()), static_cast<ssize_t>(all.size()));
    }
    // Waits without a time limit for the tool to end. A tool ended by a signal gives -1.
    int Exit() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    const std::string& Screen() const { return screen_; }

  private:
    int master_ = -1;
    pid_t pid_ = -1;
    std::string screen_;
    size_t mark_ = 0;
};

class RegToolTerminal : public test::ExeDirFixture {};

TEST_F(RegToolTerminal, ARefusedOrMismatchedEntryIsAskedAgainThenStored) {
    const std::string file = (dir_.path() / "Rejestr.wk").string();
    Terminal t(file);
    ASSERT_TRUE(t.Started());
    ASSERT_TRUE(t.WaitFor("remote viewing")) << t.Screen();
    struct Round {
        const char *user, *password, *again, *answer;
    };
    // The first pair matches but holds a hyphen, the second is well formed but differs in its last
    // digit, so each round meets a different refusal.
    const Round rounds[] = {
        {"admin", "abc-123", "abc-123", "the password must be"},
        {"admin", "abc123", "abc124", "the two passwords differ"},
    };
    for (const Round& r : rounds) {
        ASSERT_TRUE(t.WaitFor("User name: ")) << t.Screen();
        t.Type(r.user);
        // The password is typed only after its prompt, because a terminal echoes input that
        // arrives while echo is still on.
        ASSERT_TRUE(t.WaitFor("Password: ")) << t.Screen();
        t.Type(r.password);
        ASSERT_TRUE(t.WaitFor("Password again: ")) << t.Screen();
        t.Type(r.again);
        ASSERT_TRUE(t.WaitFor(r.answer)) << t.Screen();
        ASSERT_TRUE(t.WaitFor("try again")) << t.Screen();
    }
    ASSERT_TRUE(t.WaitFor("User name: ")) << t.Screen();
    t.Type("admin");
    ASSERT_TRUE(t.WaitFor("Password: ")) << t.Screen();
    t.Type("abc123");
    ASSERT_TRUE(t.WaitFor("Password again: ")) << t.Screen();
    t.Type("abc123");
    ASSERT_TRUE(t.WaitFor("credentials stored")) << t.Screen();
    EXPECT_EQ(t.Exit(), 0);
    // The screen keeps the whole session, so this covers the mismatched round as well as the last
    // one.
    EXPECT_EQ(t.Screen().find("abc123"), std::string::npos) << "passwords are not echoed";

    Registry reg;
    ASSERT_TRUE(reg.OpenKey(RegKeyPath, false));
    std::string user = reg.ReadStringBytes("ID");
    ASSERT_EQ(ScrambleString(user, -1), 0);
    EXPECT_EQ(user, "admin");
}

}  // namespace
}  // namespace wk
