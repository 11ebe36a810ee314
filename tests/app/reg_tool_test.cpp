// wyrlakamera-reg driven as a real process.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "app/core/globals.h"
#include "app/core/system.h"
#include "platform/settings/registry.h"
#include "tests/platform/test_helpers.h"
#include "tests/support/temp_dir.h"

namespace wk {
namespace {

// The result of one run, with stdout and stderr kept apart so that values and messages can be
// checked separately.
struct ToolRun {
    int rc = -1;
    std::string out, err;
};

// Inside single quotes a POSIX shell takes every character literally except the quote itself,
// which is closed, escaped and opened again: a'b becomes 'a'\''b'. An empty string becomes '' and
// so still counts as an argument.
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (const char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs the tool in a process of its own for each step, so one step can affect the next only
// through the settings file.
class RegTool : public test::ExeDirFixture {
  protected:
    // Runs program with args (each quoted for the shell) and stdin text.
    ToolRun Program(const std::string& program, const std::vector<std::string>& args,
                    const std::string& input = "") {
        std::string command = Quote(program);
        for (const auto& a : args) command += " " + Quote(a);
        const auto in = dir_.path() / "stdin", err = dir_.path() / "stderr";
        // Written even when empty, so the tool reads from a file and does not wait for someone at
        // the terminal.
        test::WriteFileBytes(in, input);
        ToolRun r;
        r.out = test::RunCommand(command + " <" + Quote(in.string()) + " 2>" + Quote(err.string()),
                                 &r.rc);
        r.err = test::ReadFileBytes(err);
        return r;
    }
    // The tool on this test's settings file.
    ToolRun Tool(const std::vector<std::string>& args, const std::string& input = "") {
        // The option goes before the command, so a later "--file" among the arguments can still be
        // plain data.
        std::vector<std::string> all = {"--file", File()};
        all.insert(all.end(), args.begin(), args.end());
        return Program(WK_REG_TOOL, all, input);
    }
    std::string File() const { return (dir_.path() / "Rejestr.wk").string(); }
    const std::string key_ = "\\Software\\Wyrla Kamera\\Kamera 1\\";
};

TEST_F(RegTool, SetGetListAndDeleteEachKind) {
    struct Case {
        const char* kind;
        std::string value;
        std::string got;  // what get prints
    };
    // Without --float, get prints a float as its eight stored bytes, lowest first: 0.1 is
    // 0x3FB999999999999A and comes out as 9a9999999999b93f. Hex digits are printed in lower case
    // whatever was typed, and an empty binary value gives an empty line.
    const Case cases[] = {
        {"--string", "Brama wjazdowa ąę", "Brama wjazdowa ąę\n"},
        {"--string", "--file", "--file\n"},  // a value that looks like an option is data
        {"--expand", "%HOME%/x", "%HOME%/x\n"},
        {"--int", "-2147483648", "-2147483648\n"},
        {"--bool", "true", "1\n"},
        {"--float", "0.1", "9a9999999999b93f\n"},
        {"--binary-hex", "00FF10", "00ff10\n"},
        {"--binary-hex", "", "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.value);
        const ToolRun set = Tool({"set", key_, "Wartość", c.kind, c.value});
        ASSERT_EQ(set.rc, 0) << set.err;
        // Reading the name back in capitals shows that names ignore case for Polish letters too,
        // not only for ASCII.
        const ToolRun get = Tool({"get", key_, "WARTOŚĆ"});
        EXPECT_EQ(get.rc, 0) << get.err;
        EXPECT_EQ(get.out, c.got);
    }
    ASSERT_EQ(Tool({"set", key_, "Czas", "--float", "1.5"}).rc, 0);
    EXPECT_EQ(Tool({"get", key_, "czas", "--float"}).out, "1.5\n");
    Registry reg;
    ASSERT_TRUE(reg.OpenKey(key_, false));
    EXPECT_EQ(reg.ReadFloat("Czas"), 1.5);
    reg.CloseKey();

    EXPECT_EQ(Tool({"list", "\\Software\\Wyrla Kamera\\"}).out,
              "[\\Software\\Wyrla Kamera\\Kamera 1\\]\n");
    // The last case of the loop left an empty binary value, so only the blank follows its kind.
    // The eight bytes of the other value are also shown as the number they make,
    // 0x3FF8000000000000 being 1.5.
    EXPECT_EQ(Tool({"list", key_}).out,
              "\"Wartość\" binary \n\"Czas\" binary 000000000000f83f  # 1.5\n");
    EXPECT_EQ(Tool({"delete", key_, "wartość"}).rc, 0);
    const ToolRun gone = Tool({"get", key_, "Wartość"});
    EXPECT_EQ(gone.rc, 1);
    EXPECT_NE(gone.err.find("no value"), std::string::npos);
}

TEST_F(RegTool, BadRequestsGetClearErrorsAndExitCodes) {
    ASSERT_EQ(Tool({"set", key_, "x", "--int", "1"}).rc, 0);
    // Taken after the one valid write, so the comparison at the end shows that no refused request
    // changed a byte.
    const std::string before = test::ReadFileBytes(File());
    struct Case {
        std::vector<std::string> args;
        int rc;
        const char* says;
    };
    // Code 2 marks a request that is itself wrong, code 1 a key or value that is not there.
    // 2147483648 is one more than a signed 32-bit integer holds, 12abc only begins with a number,
    // 1,5 has a decimal comma and abc has an odd count of hex digits.
    const Case cases[] = {
        {{"set", key_, "x", "--int", "2147483648"}, 2, "not a signed 32-bit integer"},
        {{"set", key_, "x", "--int", "12abc"}, 2, "not a signed 32-bit integer"},
        {{"set", key_, "x", "--bool", "maybe"}, 2, "not 0, 1, true or false"},
        {{"set", key_, "x", "--float", "1,5"}, 2, "not a number"},
        {{"set", key_, "x", "--binary-hex", "abc"}, 2, "hex"},
        {{"set", key_, "x", "--dword", "1"}, 2, "usage"},
        {{"set", key_, "x"}, 2, "usage"},
        {{"get", key_, "missing"}, 1, "no value"},
        {{"get", key_, "x", "--float"}, 2, "not a float"},
        {{"list", "\\No such key\\"}, 1, "no key"},
        {{"delete", "\\No such key\\", "x"}, 1, "no key"},
        {{"delete", key_, "missing"}, 1, "no value"},
        {{"frobnicate"}, 2, "unknown command"},
        {{"provision", "--later"}, 2, "usage"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        const ToolRun r = Tool(c.args);
        EXPECT_EQ(r.rc, c.rc) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    EXPECT_EQ(test::ReadFileBytes(File()), before);
    // Calls Program directly, because Tool would supply the file name that has to be absent here.
    EXPECT_EQ(Program(WK_REG_TOOL, {"--file"}).rc, 2);
}

TEST_F(RegTool, ABrokenFileIsReportedAndKept) {
    const std::string broken = "[\\Software\\]\n\"x\" integer twelve\n";
    test::WriteFileBytes(File(), broken);
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"list", "\\Software\\"},
                                               {"get", "\\Software\\", "x"},
                                               {"set", "\\Software\\", "y", "--int", "1"},
                                               {"delete", "\\Software\\", "x"},
                                               {"provision", "--check"}}) {
        // Each command gets the same valid input, though only provisioning has a use for it.
        const ToolRun r = Tool(args, "admin\nabc123\n");
        EXPECT_EQ(r.rc, 3) << args[0];
        EXPECT_NE(r.err.find("line 2"), std::string::npos) << r.err;
    }
    // These credentials are accepted when the file is good, so the 3 can come only from the broken
    // file, which must not be replaced by a new one.
    EXPECT_EQ(Tool({"provision", "--stdin"}, "admin\nabc123\n").rc, 3);
    EXPECT_EQ(test::ReadFileBytes(File()), broken);
}

TEST_F(RegTool, ProvisionStoresScrambledCredentialsThatCheckFinds) {
    EXPECT_EQ(Tool({"provision", "--check"}).rc, 1);
    // The carriage returns must not end up in the stored values, which the exact comparisons below
    // would show.
    const ToolRun r = Tool({"provision", "--stdin"}, "admin\r\nabc123\r\n");
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(Tool({"provision", "--check"}).rc, 0);

    Registry reg;
    ASSERT_TRUE(reg.OpenKey(RegKeyPath, false));
    struct Stored {
        const char* name;
        const char* text;
    };
    // M is stored along with the two entered values, although its text is not part of the input.
    for (const Stored s : {Stored{"ID", "admin"}, Stored{"P", "abc123"}, Stored{"M", "WK"}}) {
        std::string value = reg.ReadStringBytes(s.name);
        EXPECT_NE(value, s.text) << "stored scrambled";
        ASSERT_EQ(ScrambleString(value, -1), 0);
        EXPECT_EQ(value, s.text);
    }
    EXPECT_EQ(test::ReadFileBytes(File()).find("abc123"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat(File().c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: the owner may read and write,
    // others nothing.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    reg.DeleteValue("M");
    reg.CloseKey();
    EXPECT_EQ(Tool({"provision", "--check"}).rc, 1) << "all three values are needed";
}

TEST_F(RegTool, ProvisionRefusesWhatTheLoginCouldNotUse) {
    struct Case {
        const char* input;
        const char* says;
    };
    // The rows break one rule each: a blank in the name, an empty name, a hyphen, one character
    // too many, an empty password, a missing second line and letters outside ASCII.
    const Case cases[] = {
        {"ad min\nabc123\n", "user name"}, {"\nabc123\n", "user name"},
        {"admin\nabc-123\n", "password"},  {"admin\nabcdefghijk\n", "password"},  // 11 characters
        {"admin\n\n", "password"},         {"admin\n", "two lines"},
        {"zażółć\nabc\n", "user name"},
    };
    for (const auto& c : cases) {
        const ToolRun r = Tool({"provision", "--stdin"}, c.input);
        EXPECT_EQ(r.rc, 2) << c.input;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    // No refused run may leave a file behind, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(File()));
    EXPECT_EQ(Tool({"provision", "--stdin"}, "admin\nabcdefghij\n").rc, 0)
        << "10 characters are allowed";
    // Here stdin is a file and not a terminal, so the tool cannot prompt and names the option to
    // use instead.
    const ToolRun noTerminal = Tool({"provision"});
    EXPECT_EQ(noTerminal.rc, 2);
    EXPECT_NE(noTerminal.err.find("--stdin"), std::string::npos);
}

// Two writers change one file at the same time, 25 values each under names of their own. If either
// wrote back a copy it had read before the other's commit, a name would be missing at the end.
TEST_F(RegTool, EditsWhileTheProgramCommitsAreNotLost) {
    constexpr int kEach = 25;
    std::thread program([&] {
        for (int i = 0; i < kEach; ++i) {
            Registry reg;
            // Ends the thread quietly. The values it did not write then fail the checks of the
            // last loop.
            if (!reg.OpenKey(key_, true)) return;
            reg.WriteInteger("program " + std::to_string(i), i);
            reg.CloseKey();
        }
    });
    // The runs are joined by semicolons, so without -e only the last exit code would count. With
    // it, 0 means that all 25 succeeded.
    std::string script = "set -e";
    for (int i = 0; i < kEach; ++i)
        script += "; " + Quote(WK_REG_TOOL) + " --file " + Quote(File()) + " set " + Quote(key_) +
                  " 'tool " + std::to_string(i) + "' --int " + std::to_string(i);
    int rc = -1;
    test::RunCommand("sh -c " + Quote(script), &rc);
    // Joined before any check that can leave the test, because destroying a thread that was not
    // joined ends the process.
    program.join();
    EXPECT_EQ(rc, 0);
    Registry reg;
    ASSERT_TRUE(reg.OpenKey(key_, false));
    for (int i = 0; i < kEach; ++i) {
        EXPECT_EQ(reg.ReadInteger("program " + std::to_string(i)), i);
        EXPECT_EQ(reg.ReadInteger("tool " + std::to_string(i)), i);
    }
}

TEST_F(RegTool, TheDefaultFileIsBesideTheTool) {
    const auto folder = dir_.path() / "Wyrla Kamera";
    std::filesystem::create_directory(folder);
    const auto copy = folder / "wyrlakamera-reg";
    std::filesystem::copy_file(WK_REG_TOOL, copy);
    // With neither the variable nor --file given, the tool has only its own location to go by. The
    // copy lies in a folder with a blank in its name, so such a path is covered too.
    test::ScopedEnv env("WK_SETTINGS_FILE", std::nullopt);
    const ToolRun r = Program(copy.string(), {"set", key_, "x", "--int", "7"});
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_TRUE(std::filesystem::exists(folder / "Rejestr.wk"));
    EXPECT_EQ(Program(copy.string(), {"get", key_, "x"}).out, "7\n");
}

}  // namespace
}  // namespace wk
