#pragma once
// Readable, stable names for parameterised cases: a case's description
// ("frame of width 0", "8.1b") as a GoogleTest name ("FrameOfWidth0",
// "8_1b"). GoogleTest allows only letters, digits and '_' there.
#include <cctype>
#include <string>
#include <string_view>

namespace wk::test {

inline std::string TestNameOf(std::string_view text) {
    std::string name;
    bool newWord = true;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (!std::isalnum(u)) {
            newWord = true;
            continue;
        }
        // Digits on both sides of a gap stay apart ("8.1" is not "81").
        if (newWord && !name.empty() && std::isdigit(u) &&
            std::isdigit(static_cast<unsigned char>(name.back())))
            name += '_';
        name += newWord ? static_cast<char>(std::toupper(u)) : c;
        newWord = false;
    }
    return name.empty() ? "Empty" : name;
}

}  // namespace wk::test
