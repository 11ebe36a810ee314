// provision: stores the login credentials "ID", "P" and "M" in the program
// key, scrambled as the program reads them. There is no built-in account:
// until this has run, nobody can log in.
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "app/core/globals.h"
#include "app/core/system.h"
#include "platform/settings/registry.h"
#include "platform/settings/store_file.h"
#include "tools/wyrlakamera-reg/reg_tool.h"

namespace wk::regtool {
namespace {

constexpr size_t kMaxPasswordLength = 10;  // as the change-password window allows
const char* const kCredentialNames[] = {"ID", "P", "M"};
const char kAccountMark[] = "WK";

bool ReadLine(std::string& line) {
    if (!std::getline(std::cin, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

// Echo off for the password, back on however the read ends.
class NoEcho {
  public:
    NoEcho() : ok_(::tcgetattr(STDIN_FILENO, &saved_) == 0) {
        if (!ok_) return;
        termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    ~NoEcho() {
        if (ok_) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
        std::fputc('\n', stderr);
    }
    NoEcho(const NoEcho&) = delete;
    NoEcho& operator=(const NoEcho&) = delete;

  private:
    termios saved_{};
    bool ok_;
};

bool Ask(const char* prompt, std::string& out, bool secret) {
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    if (!secret) return ReadLine(out);
    const NoEcho quiet;
    return ReadLine(out);
}

int Check() {
    store::Document doc;
    if (!store::LoadDocument(SettingsFile(), doc, nullptr)) return kStoreError;
    Registry reg;
    if (!reg.OpenKey(RegKeyPath, false)) return kNotFound;
    for (const char* name : kCredentialNames) {
        if (reg.GetDataType(name) != RegKind::String) return kNotFound;
        std::string text = reg.ReadStringBytes(name);
        if (ScrambleString(text, -1) != 0) return kNotFound;
    }
    return kOk;
}

int Store(std::string user, std::string password) {
    if (user.empty() || !IsAlphaNumeric(user))
        return Fail(kBadInput, "the user name must be letters A-Z, a-z and digits 0-9");
    if (password.empty() || password.size() > kMaxPasswordLength || !IsAlphaNumeric(password))
        return Fail(kBadInput, "the password must be 1 to 10 letters A-Z, a-z and digits 0-9");
    std::string mark = kAccountMark;
    if (ScrambleString(user, 1) != 0 || ScrambleString(password, 1) != 0 ||
        ScrambleString(mark, 1) != 0)
        return Fail(kStoreError, "cannot scramble the credentials");
    try {
        Registry reg;
        if (!reg.OpenKey(RegKeyPath, true)) return kStoreError;
        reg.WriteString("ID", user);
        reg.WriteString("P", password);
        reg.WriteString("M", mark);
        reg.CloseKey();
    } catch (const RegistryError& e) {
        return Fail(kStoreError, e.what());
    }
    std::fprintf(stderr, "wyrlakamera-reg: credentials stored in %s\n", SettingsFile().c_str());
    return kOk;
}

}  // namespace

int Provision(const Args& args) {
    ResetGlobals();  // RegKeyPath, the program key
    if (args.size() == 1 && args[0] == "--check") return Check();
    const bool fromStdin = args.size() == 1 && args[0] == "--stdin";
    if (!args.empty() && !fromStdin) return Fail(kBadInput, "usage: provision [--stdin | --check]");
    std::string user, password, again;
    if (fromStdin) {
        if (!ReadLine(user) || !ReadLine(password))
            return Fail(kBadInput, "standard input must hold two lines: user name, password");
        return Store(user, password);
    }
    if (!::isatty(STDIN_FILENO)) return Fail(kBadInput, "no terminal; use provision --stdin");
    if (!Ask("User name: ", user, false) || !Ask("Password: ", password, true) ||
        !Ask("Password again: ", again, true))
        return Fail(kBadInput, "input ended");
    if (password != again) return Fail(kBadInput, "the two passwords differ");
    return Store(user, password);
}

}  // namespace wk::regtool
