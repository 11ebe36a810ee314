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

// Echo off for the password, back on however the read ends. TCSANOW, not
// TCSAFLUSH: what was typed ahead is kept, not thrown away.
class NoEcho {
  public:
    NoEcho() : ok_(::tcgetattr(STDIN_FILENO, &saved_) == 0) {
        if (!ok_) return;
        termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    ~NoEcho() {
        if (ok_) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
        std::fputc('\n', stderr);
    }
    NoEcho(const NoEcho&) = delete;
    NoEcho& operator=(const NoEcho&) = delete;

  private:
    termios saved_{};
    bool ok_;
};

void Prompt(const char* prompt) {
    std::fputs(prompt, stderr);
    std::fflush(stderr);
}

// The prompt of a secret shows only once echo is off, so nothing typed
// after it is echoed.
bool Ask(const char* prompt, std::string& out, bool secret) {
    if (!secret) {
        Prompt(prompt);
        return ReadLine(out);
    }
    const NoEcho quiet;
    Prompt(prompt);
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

// Why the account cannot be stored, or "" when it can.
std::string Refusal(const std::string& user, const std::string& password) {
    if (user.empty() || !IsAlphaNumeric(user))
        return "the user name must be letters A-Z, a-z and digits 0-9";
    if (password.empty() || password.size() > kMaxPasswordLength || !IsAlphaNumeric(password))
        return "the password must be 1 to 10 letters A-Z, a-z and digits 0-9";
    return "";
}

int Store(std::string user, std::string password) {
    if (const std::string why = Refusal(user, password); !why.empty()) return Fail(kBadInput, why);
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
    std::fputs(
        "Wyrla Kamera account: it is asked for when the program starts and closes, and it\n"
        "is the login of remote viewing (browsers, phones, the peer program).\n"
        "The user name is letters A-Z, a-z and digits 0-9; the password 1 to 10 of them.\n",
        stderr);
    // Asked again until an entry is accepted; only the end of input gives up.
    for (;;) {
        if (!Ask("User name: ", user, false) || !Ask("Password: ", password, true) ||
            !Ask("Password again: ", again, true))
            return Fail(kBadInput, "input ended");
        std::string why = password != again ? "the two passwords differ" : Refusal(user, password);
        if (why.empty()) return Store(user, password);
        std::fprintf(stderr, "%s; please try again.\n", why.c_str());
    }
}

}  // namespace wk::regtool
