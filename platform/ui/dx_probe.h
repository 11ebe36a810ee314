#pragma once
// The stand-in for the DirectX version probe: the media layer this program
// needs in place of DirectX 9. On a working system it reports 9.0c. The
// environment variable WK_DX_PROBE makes it report something else, so the
// refusal at start can be seen: "none" (not installed), "fail" (the probe
// failed) or a version such as "8.1" or "8.1b".
#include <cstdint>
#include <string>

namespace wk {

struct DirectXProbe {
    int status = 0;        // 0 success
    uint32_t version = 0;  // major * 65536 + minor * 256 + letter (a = 1 .. z = 26)
    std::string text;      // printable, e.g. "9.0c"
};

DirectXProbe ProbeDirectXVersion();

// Reads "9.0c"-style text; false when it is not one.
bool ParseDirectXVersion(const std::string& text, uint32_t& version);

}  // namespace wk
