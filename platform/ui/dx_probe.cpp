/*
 * Turns version text into one comparable number, and reports either the version forced through the
 * environment or a fixed default.
 */
#include "platform/ui/dx_probe.h"

#include <cctype>
#include <cstdlib>

namespace wk {

bool ParseDirectXVersion(const std::string& text, uint32_t& version) {
    size_t i = 0;
    // Takes at most three digits; a fourth stays unread and makes the whole text fail.
    auto number = [&](uint32_t& out) {
        const size_t start = i;
        out = 0;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) &&
               i - start < 3)
            out = out * 10 + static_cast<uint32_t>(text[i++] - '0');
        return i > start;
    };
    uint32_t major = 0, minor = 0, letter = 0;
    if (!number(major) || i >= text.size() || text[i++] != '.' || !number(minor)) return false;
    // The minor part has 8 bits in the packed number; a larger one would spill into the major
    // part.
    if (minor > 255) return false;
    if (i < text.size() && text[i] >= 'a' && text[i] <= 'z')
        letter = static_cast<uint32_t>(text[i++] - 'a' + 1);
    if (i != text.size()) return false;
    // "9.0c" gives 9 * 65536 + 0 * 256 + 3 = 589827.
    version = major * 65536 + minor * 256 + letter;
    return true;
}

DirectXProbe ProbeDirectXVersion() {
    DirectXProbe r;
    const char* forced = std::getenv("WK_DX_PROBE");
    const std::string f = forced ? forced : "";
    if (f == "none") return r;
    if (f == "fail") {
        r.status = -1;
        return r;
    }
    // Text that does not parse falls through to the default.
    if (!f.empty() && ParseDirectXVersion(f, r.version)) {
        r.text = f;
        return r;
    }
    r.text = "9.0c";
    ParseDirectXVersion(r.text, r.version);
    return r;
}

}  // namespace wk
