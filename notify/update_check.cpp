#include "notify/update_check.h"

#include "app/core/globals.h"
#include "notify/http_get.h"
#include "notify/update_api.h"
#include "platform/settings/registry.h"

namespace wk {

// Placeholders until the maker's real site and key are given. Nobody holds
// the private half of this key, so nothing verifies against it.
const char* const kDefaultUpdateHost = "www.wyrlakamera.example";
const char* const kDefaultUpdateKey =
    "MCowBQYDK2VwAyEAwrDQgOKBQkJvLU+CxDPYKnhv3iqT2k6quz5Xom1kHQQ=";

namespace {

UpdateEnvironment Defaults() {
    UpdateEnvironment e;
    e.online = [] { return false; };
    e.fileVersion = [] { return std::string(); };  // the shell gives the real one
    e.httpGet = [](const std::string& host, const std::string& path, std::string& text) {
        return HTTPGet(host, path, text);
    };
    return e;
}

UpdateEnvironment& Env() {
    static UpdateEnvironment e = Defaults();
    return e;
}

std::string GeneralString(const char* name, const char* def) {
    try {
        Registry reg;
        if (!reg.OpenKey(RegKeyPath, true)) return def;
        // Read with its default, which is written when the value is missing.
        if (!reg.ValueExists(name)) {
            reg.WriteString(name, def);
            reg.CloseKey();
            return def;
        }
        const std::string v = reg.ReadString(name);
        return v.empty() ? std::string(def) : v;
    } catch (...) {
        return def;
    }
}

}  // namespace

UpdateEnvironment& UpdateEnv() {
    return Env();
}
void ResetUpdateEnvironment() {
    Env() = Defaults();
}

std::string UpdateHost() {
    return GeneralString("Update Host", kDefaultUpdateHost);
}
std::string UpdateKey() {
    return GeneralString("Update Key", kDefaultUpdateKey);
}

int IsNewerVersion(const std::string& current, std::string& text) {
    try {
        text.clear();
        if (!Env().httpGet || Env().httpGet(UpdateHost(), kLastVersionPath, text) != 0) return -1;
        // std::string compares its chars as unsigned bytes.
        return text.compare(current) > 0 ? 1 : 0;
    } catch (...) {
        return -1;
    }
}

std::string CheckNewVersion() {
    try {
        if (!Env().online || !Env().online()) return {};
        const std::string current = Env().fileVersion ? Env().fileVersion() : std::string();
        std::string text;
        if (IsNewerVersion(current, text) == 1 && !current.empty() && !text.empty() &&
            text[0] == current[0])
            return text;
    } catch (...) {
    }
    return {};
}

}  // namespace wk
