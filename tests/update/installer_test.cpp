// The installer's verification and start: only a file signed by the key
// of the settings is taken, and the program file is renamed only while the
// installer really starts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/core/globals.h"
#include "notify/update_check.h"
#include "notify/update_install.h"
#include "platform/crypto/signature.h"
#include "tests/update/update_fixture.h"

namespace wk::test {
namespace {

namespace fs = std::filesystem;

class Installer : public UpdateFixture {
  protected:
    void SetUp() override {
        // The base SetUp has to come first because it finds out whether openssl exists. A skip
        // here also keeps the test body from running.
        UpdateFixture::SetUp();
        if (!haveOpenssl_) GTEST_SKIP() << "the openssl tool is not installed";
        ASSERT_TRUE(MakeSigningKey(dir_.path(), "maker", maker_));
        ASSERT_TRUE(MakeSigningKey(dir_.path(), "other", other_));
        file_ = dir_.path() / "setup.run";
        // The script's two lines take 17 bytes and the rest is padding, so a change deep inside
        // the file leaves a script that would still run.
        WriteFileBytes(file_, std::string("#!/bin/sh\nexit 0\n") + std::string(70000, 'x'));
        ASSERT_TRUE(SignFile(maker_, file_));
    }
    SigningKey maker_, other_;
    fs::path file_;
};

// Each case changes one thing about a correctly signed file, its signature or the key. The first
// two must verify, which shows that the refusals come from the change and not from the setup.
TEST_F(Installer, OnlyTheMakersSignatureOfTheVeryFileVerifies) {
    const std::string good = ReadFileBytes(file_);
    const std::string sig = ReadFileBytes(file_.string() + ".sig");
    ASSERT_EQ(sig.size(), 64u);
    const std::string pem =
        RunCommand("openssl pkey -in '" + maker_.privatePem.string() + "' -pubout");

    struct Case {
        const char* name;
        std::function<void()> change;
        std::string key;
        bool verifies;
    } cases[] = {
        {"as signed", [] {}, maker_.publicBase64, true},
        {"key as a PEM block", [] {}, pem, true},
        {"one byte changed",
         [&] {
             std::string b = good;
             // Byte 40000 lies in the padding and turns from 'x' into 'y'. The length stays the
             // same, so only a check of the content can notice it.
             b[40000] ^= 1;
             WriteFileBytes(file_, b);
         },
         maker_.publicBase64, false},
        {"a byte added", [&] { WriteFileBytes(file_, good + "\n"); }, maker_.publicBase64, false},
        {"another key", [] {}, other_.publicBase64, false},
        {"signature cut short", [&] { WriteFileBytes(file_.string() + ".sig", sig.substr(0, 63)); },
         maker_.publicBase64, false},
        {"no signature", [&] { fs::remove(file_.string() + ".sig"); }, maker_.publicBase64, false},
        {"installer through a link",
         [&] {
             fs::rename(file_, dir_.path() / "real.run");
             fs::create_symlink(dir_.path() / "real.run", file_);
         },
         maker_.publicBase64, false},
        {"key not a key", [] {}, "bm90IGEga2V5", false},
        {"key empty", [] {}, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(file_.string() + ".sig", sig);
        // The file is removed before it is written again because the link case leaves a symbolic
        // link here. Writing through that link would fill real.run and keep the link, and the
        // later cases would then fail for the wrong reason.
        fs::remove(file_);
        fs::remove(dir_.path() / "real.run");
        WriteFileBytes(file_, good);
        c.change();
        SetUpdateSettings("h", c.key);
        std::string why;
        EXPECT_EQ(VerifyInstaller(file_.string(), &why), c.verifies) << why;
        // A well-formed key and a matching key are different things: the other maker's key passes
        // this check although the file does not verify with it.
        EXPECT_EQ(IsEd25519PublicKey(c.key),
                  c.key == maker_.publicBase64 || c.key == pem || c.key == other_.publicBase64);
    }
}

TEST_F(Installer, TheBuiltInKeyIsAKeyThatNoTestFileMatches) {
    EXPECT_TRUE(IsEd25519PublicKey(UpdateKey()));
    // file_ carries a valid signature by maker_ and this test writes no key setting, so the
    // refusal rests on the key alone.
    EXPECT_FALSE(VerifyInstaller(file_.string()));
}

TEST_F(Installer, StartRenamesTheProgramFileAndAFailedStartPutsItBack) {
    const fs::path program = dir_.path() / "wyrlakamera";
    const fs::path kept = dir_.path() / "wyrlakamera_2.0.0.1";
    const fs::path marker = dir_.path() / "started";

    // The garbage case is written as two literals because a hex escape takes in every hex digit
    // after it, and the E would become part of \x7f. The 12 counts that byte and the 11 characters
    // that follow.
    struct Case {
        const char* name;
        std::string installer;  // "" : no file at all
        bool starts;
    } cases[] = {
        {"a script that runs", InstallerScript(marker), true},
        {"not a program (no interpreter line)",
         std::string("\x7f"
                     "ELX garbage",
                     12),
         false},
        {"no file", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The renamed program and the marker of the previous case must go, or their presence would
        // be taken for a result of this one.
        fs::remove(kept);
        fs::remove(marker);
        WriteFileBytes(program, "program");
        const fs::path installer = dir_.path() / "Update" / "setup.run";
        fs::create_directories(installer.parent_path());
        fs::remove(installer);
        if (!c.installer.empty()) WriteFileBytes(installer, c.installer);

        const int rc =
            RenameAndStartInstaller(program.string(), "2.0.0.1", installer.string(), dir_.str());
        EXPECT_EQ(rc == 0, c.starts) << rc;
        // Exactly one of the two names exists afterwards: the versioned one after a start, the
        // plain one after a failure. The version in the name is the one passed to the call.
        EXPECT_EQ(fs::exists(kept), c.starts);
        EXPECT_EQ(fs::exists(program), !c.starts);
        if (c.starts) {
            // The installer runs as a process of its own, so its marker may appear some time after
            // the call has returned.
            ASSERT_TRUE(WaitUntil([&] { return fs::exists(marker); }));
            // Started in the program folder, with no arguments.
            EXPECT_EQ(ReadFileBytes(marker), dir_.str() + "\n0\n");
            EXPECT_EQ(ReadFileBytes(kept), "program");
        }
    }
}

TEST_F(Installer, APreparedDownloadGoesToAFolderOfOurOwn) {
    SetUpdateSettings("http://127.0.0.1:1", maker_.publicBase64);
    std::string host, path, file, error;
    // No server was started for this test, so a 0 shows that preparing does not depend on a host
    // that answers.
    ASSERT_EQ(PrepareInstallerDownload(host, path, file, error), 0);
    EXPECT_EQ(host, "http://127.0.0.1:1");
    EXPECT_EQ(path, kInstallerPath);
    EXPECT_EQ(fs::path(file).parent_path(), dir_.path() / "Update");
    struct stat st;
    // lstat looks at the entry itself and would not follow a link, so the mode is that of a real
    // folder, open to its owner alone.
    ASSERT_EQ(lstat((dir_.path() / "Update").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A folder that is a link to somewhere else is not used.
    fs::remove_all(dir_.path() / "Update");
    fs::create_directories(dir_.path() / "elsewhere");
    fs::create_directory_symlink(dir_.path() / "elsewhere", dir_.path() / "Update");
    EXPECT_EQ(PrepareInstallerDownload(host, path, file, error), -1);
    EXPECT_EQ(error, "Błąd pobierania !");
}

}  // namespace
}  // namespace wk::test
