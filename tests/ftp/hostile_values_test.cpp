// Stored FTP values that would change what the channel says to the server:
// line breaks in the account, folder or file name, and ".." in a folder.
// Each is refused before anything is sent, with one log line naming it; a
// folder that is fine names one path for the upload and its rename, also
// on a server whose login folder is not the root.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/ftp/ftp_fixture.h"

namespace wk::test {
namespace {

using namespace std::chrono_literals;

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class HostileValues : public FtpFixture {
  protected:
    bool Idle(TFTP_SendFile& ch) {
        return WaitFor([&] { return !ch.Busy(); }, 20s);
    }
};

TEST_F(HostileValues, AControlCharacterInAnyValueSendsNothingAndSaysWhich) {
    FtpServerProcess server;
    if (!StartServer(server, {"--user", "anonymous", "--password", "haslo"})) return;
    WriteFileBytes(server.Root() / "victim", "keep me");
    WriteFileBytes(Local("obraz1.jpg"), "jpeg");
    WriteFileBytes(Local("a.avi"), "clip");
    const FtpServer good{"127.0.0.1", "anonymous", "haslo", server.Port()};
    struct Case {
        const char* name;
        int kind;
        FtpServer account;
        std::string file, folder;
        std::string logged;  // what the log line names
        bool secret;         // the value's text never reaches the log
    } cases[] = {
        {"user of a clip channel",
         3,
         {good.host, "anonymous\r\nDELE victim", good.password, good.port},
         "a.avi",
         "/",
         "\"FTP user - AVI\" (anonymous\\r\\nDELE victim)",
         false},
        {"user with a second login",
         1,
         {good.host, "kamera\r\nPASS haslo\r\nDELE /victim", good.password, good.port},
         "obraz1.jpg",
         "/",
         "\"FTP user\"",
         false},
        {"password",
         4,
         {good.host, good.user, "haslo\r\nDELE victim", good.port},
         "a.avi",
         "/",
         "\"FTP password - AVI\"",
         true},
        {"host",
         2,
         {"127.0.0.1\r\nDELE victim", good.user, good.password, good.port},
         "obraz1.jpg",
         "/",
         "\"FTP host\"",
         false},
        {"folder", 3, good, "a.avi", "/x\r\nDELE victim\r\n/", "\"FTP kat - AVI\"", false},
        {"folder with ..", 1, good, "obraz1.jpg", "/../../x/", "\"FTP kat\" (/../../x/)", false},
        {"file name", 4, good, "a.avi\nDELE victim", "/", "plik", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        WriteFileBytes(LogFileName, "");
        TFTP_SendFile ch(k.kind, 0, {5000, 5000, 5000});
        ch.SetServer(k.account);
        // Refused at the start: no worker, no connection.
        EXPECT_EQ(ch.SendFileAsync(k.file, dir_.str() + "/", k.folder), -1);
        EXPECT_FALSE(ch.Busy());
        EXPECT_EQ(ch.SendFileAsync(k.file, dir_.str() + "/", k.folder), -1);
        if (k.kind <= 2) {
            // The publishing side: the synchronous upload and the folder.
            EXPECT_EQ(ch.SendFile(k.file, dir_.str() + "/", k.folder, false), -1);
            EXPECT_EQ(ch.MakeDir(k.folder), -1);
        }
        const std::string log = Log();
        // One line however often the value comes back.
        EXPECT_EQ(Count(log, "niedozwolona wartosc"), 1u) << log;
        EXPECT_NE(
            log.find(" Kam1 FTP " + std::to_string(k.kind) + ": niedozwolona wartosc " + k.logged),
            std::string::npos)
            << log;
        EXPECT_NE(log.find("- nic nie wyslano"), std::string::npos) << log;
        if (k.secret) {
            EXPECT_EQ(log.find("DELE"), std::string::npos) << log;
        }
        // Every log line is one line.
        EXPECT_EQ(Count(log, "\n"), Count(log, "\r\n"));
        EXPECT_EQ(Count(log, "\r"), Count(log, "\r\n"));
    }
    EXPECT_TRUE(server.Commands().empty()) << ::testing::PrintToString(server.Commands());
    EXPECT_EQ(ReadFileBytes(server.Root() / "victim"), "keep me");

    // The connection test of publishing refuses the same way.
    TFTP_SendFile ch(1, 0, {5000, 5000, 5000});
    ch.SetServer({good.host, "anonymous\r\nDELE victim", good.password, good.port});
    EXPECT_EQ(ch.TestConnection(), -1);
    EXPECT_TRUE(server.Commands().empty());
    // The same values without the line breaks go through.
    ch.SetServer(good);
    EXPECT_EQ(ch.TestConnection(), 0);
}

// The folder is used as given for the upload and for its rename, so both
// name one file, wherever the server puts its users at login.
TEST_F(HostileValues, UploadAndRenameNameOnePathOnAServerWithItsOwnLoginFolder) {
    FtpServerProcess server;
    if (!StartServer(server, {"--home", "/home/kamera"})) return;
    std::filesystem::create_directories(server.Root() / "home/kamera/rel");
    std::filesystem::create_directories(server.Root() / "abs");
    WriteFileBytes(Local("obraz1.jpg"), "jpeg");
    struct Case {
        std::string folder;
        std::string lands;  // below the server's root
    } cases[] = {{"/abs/", "abs/obraz1.jpg"}, {"rel/", "home/kamera/rel/obraz1.jpg"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.folder);
        TFTP_SendFile ch(1, 0, {5000, 5000, 5000});
        ch.SetServer(server.Account());
        ASSERT_EQ(ch.SendFileAsync("obraz1.jpg", dir_.str() + "/", k.folder), 0);
        ASSERT_TRUE(Idle(ch));
        EXPECT_EQ(ReadFileBytes(server.Root() / k.lands), "jpeg") << Log();
        const auto c = server.Commands();
        const auto stor = std::find(c.begin(), c.end(), "STOR " + k.folder + "obraz1.jpg_");
        const auto rnfr = std::find(c.begin(), c.end(), "RNFR " + k.folder + "obraz1.jpg_");
        EXPECT_NE(stor, c.end()) << ::testing::PrintToString(c);
        EXPECT_NE(rnfr, c.end()) << ::testing::PrintToString(c);
    }
    EXPECT_EQ(Log(), "");
}

}  // namespace
}  // namespace wk::test
