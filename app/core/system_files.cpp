
/*
 * Answers questions about the running program, files, names and addresses, leaving the system work
 * to the platform layer and turning its answers into the plain results callers expect. A failed
 * instance claim or autostart change is also written to the log, while a failed size query shows
 * only in its result.
 */
#include <cerrno>

#include "app/core/log.h"
#include "app/core/system.h"
#include "platform/system/autostart.h"
#include "platform/system/file_ops.h"
#include "platform/system/network.h"
#include "platform/system/single_instance.h"

namespace wk {

bool IsAlreadyRunning(const std::string& name) {
    std::string error;
    switch (ClaimInstanceName(name, &error)) {
        case InstanceClaim::Claimed:
            return false;
        case InstanceClaim::HeldElsewhere:
            return true;
        case InstanceClaim::Failed:
            break;
    }
    // Without the lock file nobody can be refused: starting is better than
    // a program that never starts.
    WriteLog(NowText() + " Blad sprawdzenia drugiej kopii programu: " + error);
    return false;
}

int64_t GetFileSize64(const std::string& fileName) {
    int error = 0;
    const auto st = StatFile(fileName, true, &error);
    // Only ENOENT counts as a missing file; a refused folder, for instance, gives -2. An existing
    // empty file also gives 0.
    if (!st) return error == ENOENT ? 0 : -2;
    if (st->kind != FileKind::Regular) return -2;
    return st->size;
}

void GetLocalIPList(char separator, std::string& list) {
    list.clear();
    for (const auto& address : LocalIPv4Addresses()) list += address + separator;
}

int RemoveFileExt(std::string& name) {
    const size_t dot = name.rfind('.');
    // Folders are not told apart from the file name: "a.b/c" becomes "a".
    if (dot != name.npos) name.resize(dot);
    return 0;
}

int ExtractExtNoDot(std::string& name) {
    const size_t dot = name.rfind('.');
    name = (dot == name.npos) ? std::string() : name.substr(dot + 1);
    return 0;
}

std::string AutoStartArgument(int langIndex) {
    switch (langIndex) {
        case 1:
            return "ang";
        case 2:
            return "nor";
        default:
            return "";
    }
}

int SetAutoStart(bool add, const std::string& valueName, const std::string& programPath,
                 const std::string& argument) {
    std::string error;
    bool ok;
    if (add) {
        std::vector<std::string> argv{programPath};
        // An empty argument is left out, so the entry does not pass the program an empty
        // parameter.
        if (!argument.empty()) argv.push_back(argument);
        ok = WriteAutostartEntry(valueName, "Wyrla Kamera", argv, &error);
    } else {
        ok = RemoveAutostartEntry(valueName, &error);
    }
    if (ok) return 0;
    WriteLog(NowText() + " Blad wpisu autostartu: " + error);
    return -1;
}

}  // namespace wk
