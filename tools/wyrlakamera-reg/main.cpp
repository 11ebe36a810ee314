// wyrlakamera-reg: lists, reads and edits the program's settings file, and
// stores the login credentials. It takes the same lock as the program, so
// both may write at the same time.
#include <cstdio>
#include <string_view>

#include "platform/settings/registry.h"
#include "platform/system/diagnostics.h"
#include "tools/wyrlakamera-reg/reg_tool.h"

namespace {

constexpr const char* kUsage =
    "usage: wyrlakamera-reg [--file PATH] COMMAND ...\n"
    "  list KEY                     subkeys and values of KEY\n"
    "  get KEY NAME [--float]       one value (--float: 8 binary bytes as a number)\n"
    "  set KEY NAME KIND VALUE      KIND: --string, --expand, --int, --bool,\n"
    "                               --float or --binary-hex\n"
    "  delete KEY NAME              removes a value\n"
    "  provision [--stdin]          stores the login user name and password\n"
    "                               (--stdin: two lines, user name then password)\n"
    "  provision --check            exit 0 when credentials are stored, else 1\n"
    "KEY is a path such as '\\Software\\Wyrla Kamera\\Kamera 1\\'. The default file is\n"
    "Rejestr.wk beside this program (or $WK_SETTINGS_FILE).\n"
    "Exit codes: 0 done, 1 not found, 2 bad input, 3 settings file error.\n";

// A string_view need not end in a zero byte, so the length is passed along. No space follows the
// colon in the format; any gap has to come from the message.
void PrintDiagnostic(std::string_view message) {
    std::fprintf(stderr, "wyrlakamera-reg:%.*s\n", static_cast<int>(message.size()),
                 message.data());
}

}  // namespace

int main(int argc, char** argv) {
    using namespace wk::regtool;
    // Installed before any command runs, so messages raised while the settings are loaded carry
    // the tool's name.
    wk::SetDiagnosticSink(&PrintDiagnostic);
    Args args;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // So "set KEY NAME --string --help" stores the text "--help". A closing --float, as in
        // get, has nothing after it and is added as an ordinary argument below.
        if (IsKindOption(a) && i + 1 < argc) {  // the value that follows is data, whatever it reads
            args.push_back(a);
            args.push_back(argv[++i]);
            continue;
        }
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return kOk;
        }
        // Accepted before or after the command, as in "list KEY --file PATH", because commands
        // start only once the loop is done. After a kind option, though, it would be taken as
        // data.
        if (a == "--file") {
            if (i + 1 >= argc) return Fail(kBadInput, "--file needs a path");
            wk::SetSettingsFile(argv[++i]);
            continue;
        }
        args.push_back(a);
    }
    // Here the usage text is an error message and goes to standard error; with --help it is the
    // requested output.
    if (args.empty()) {
        std::fputs(kUsage, stderr);
        return kBadInput;
    }
    // A copy, because erasing the first element would leave a reference to it invalid. The
    // commands then count only their own arguments: get sees KEY and NAME as two.
    const std::string command = args.front();
    args.erase(args.begin());
    if (command == "list") return List(args);
    if (command == "get") return Get(args);
    if (command == "set") return Set(args);
    if (command == "delete") return Delete(args);
    if (command == "provision") return Provision(args);
    return Fail(kBadInput, "unknown command \"" + command + "\" (see --help)");
}
