/*
 * Checks that a claimed instance name shuts out other processes for as long as its holder lives.
 * Start forks children that claim a name, report the outcome through a pipe and then stay alive,
 * so a test decides when a claim ends by killing one. The fixture points XDG_RUNTIME_DIR at a
 * temporary folder, which keeps these lock files apart from those of a real session.
 */
#include "platform/system/single_instance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/platform/test_helpers.h"
#include "tests/support/temp_dir.h"

namespace wk {
namespace {

class SingleInstance : public ::testing::Test {
  protected:
    // A process that claims name, says how it went and then keeps running.
    static std::unique_ptr<test::ChildProcess> Start(const std::string& name) {
        auto child = std::make_unique<test::ChildProcess>([name](int fd) {
            const InstanceClaim claim = ClaimInstanceName(name);
            test::ChildProcess::Say(fd, claim == InstanceClaim::Claimed         ? "claimed"
                                        : claim == InstanceClaim::HeldElsewhere ? "held"
                                                                                : "failed");
            // Returning would end the child and its claim with it; pausing keeps the name held
            // until Kill.
            for (;;) ::pause();
        });
        return child;
    }
    test::TempDir dir_;
    // Initialised from dir_, so it must be declared after it; it is also destroyed first, which
    // restores the variable before the folder object goes.
    test::ScopedEnv env_{"XDG_RUNTIME_DIR", dir_.str()};
};

TEST_F(SingleInstance, ASecondProcessIsRefusedUntilTheFirstIsKilled) {
    auto first = Start("Dodadodizar");
    // ReadLine blocks until the child has reported, so the second process starts only once the
    // first holds the name.
    ASSERT_EQ(first->ReadLine(), "claimed");
    auto second = Start("Dodadodizar");
    EXPECT_EQ(second->ReadLine(), "held");
    auto other = Start("another name");
    EXPECT_EQ(other->ReadLine(), "claimed");

    first->Kill();  // SIGKILL: no clean-up of any kind runs
    auto third = Start("Dodadodizar");
    EXPECT_EQ(third->ReadLine(), "claimed");
    EXPECT_TRUE(std::filesystem::exists(InstanceLockFile("Dodadodizar")));
    EXPECT_EQ(InstanceLockFile("Dodadodizar").parent_path(), dir_.path());
}

TEST_F(SingleInstance, ThisProcessHoldsAClaimedNameForGood) {
    EXPECT_EQ(ClaimInstanceName("held by the test"), InstanceClaim::Claimed);
    // The same process is refused too: a claim is not counted or re-entrant.
    EXPECT_EQ(ClaimInstanceName("held by the test"), InstanceClaim::HeldElsewhere);
    auto child = Start("held by the test");
    EXPECT_EQ(child->ReadLine(), "held");
}

TEST_F(SingleInstance, ALockFileOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the file to another user";
    const auto file = InstanceLockFile("planted");
    // The file has to exist before the claim, so that the claim meets one with a foreign owner.
    test::WriteFileBytes(file, "");
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    std::string error;
    EXPECT_EQ(ClaimInstanceName("planted", &error), InstanceClaim::Failed);
    EXPECT_FALSE(error.empty());
}

TEST(InstanceLockFile, FallsBackToTheTemporaryFolderWithTheUserId) {
    test::ScopedEnv env("XDG_RUNTIME_DIR", std::nullopt);
    const auto file = InstanceLockFile("a/b");
    EXPECT_EQ(file.parent_path(), std::filesystem::temp_directory_path());
    // The slash turns into an underscore, so a name cannot lead into a subfolder; user id 1000
    // gives a_b-1000.lock.
    EXPECT_EQ(file.filename(), "a_b-" + std::to_string(::getuid()) + ".lock");
}

}  // namespace
}  // namespace wk
