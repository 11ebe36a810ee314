#pragma once
// UTF-8 helpers for byte strings that may or may not hold valid text.
#include <cstddef>
#include <string>
#include <string_view>

namespace wk {

// Length of the well-formed UTF-8 sequence that starts at text[pos]
// (1 to 4), or 0 when the bytes there are not one (overlong forms,
// surrogates and code points past U+10FFFF are not well-formed).
size_t Utf8SequenceLength(std::string_view text, size_t pos);
bool IsValidUtf8(std::string_view text);

// Unicode case folding, for comparisons without regard to letter case.
// Valid UTF-8 is folded; other bytes compare as they are, so two different
// byte strings never fold to the same key by accident.
std::string CaseFoldKey(std::string_view text);

}  // namespace wk
