#pragma once
// The update check: the newest version's text from the maker's site,
// compared with the program's own version, and where the site and the
// maker's signing key are found.
#include <functional>
#include <string>

namespace wk {

// What the check needs of other areas; the shell installs what it has.
struct UpdateEnvironment {
    // The panel set's connection object reports the PC online (false
    // while there is none).
    std::function<bool()> online;
    // The program's FileVersion text.
    std::function<std::string()> fileVersion;
    // GET of path on host into text: 0, or -1 (HTTPGet).
    std::function<int(const std::string& host, const std::string& path, std::string& text)> httpGet;
};
UpdateEnvironment& UpdateEnv();
// Back to the defaults: offline, no version known, HTTPGet.
void ResetUpdateEnvironment();

// The maker's site as a host name ("name" or "name:port", reached by
// https) or a base address with its scheme; the general value
// "Update Host", written with its default when missing.
extern const char* const kDefaultUpdateHost;
std::string UpdateHost();
// The maker's public signing key (Ed25519, base64 of its DER public key);
// the general value "Update Key", written with its default when missing.
extern const char* const kDefaultUpdateKey;
std::string UpdateKey();

// The site's page of the newest version.
inline constexpr const char* kLastVersionPath = "/last_version.html";

// 1 when the fetched page text is greater than current as a plain string
// (compared byte by byte, a longer text winning over its own prefix), 0 when
// not, -1 when the page could not be fetched or an error occurred. text is
// the page text exactly as received.
int IsNewerVersion(const std::string& current, std::string& text);

}  // namespace wk
