/*
 * Turns script text into a list of steps with options, and answers from it how many frames up to a
 * given one were moving. Parsing keeps amounts in frames or seconds; seconds become frames when a
 * question is asked, since the rate is known only then. The answers are computed from the start
 * for each call, without stored progress, so frames may be asked for in any order.
 */
#include "platform/capture/synthetic_script.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace wk {
namespace {

// The result points into the caller's text, which must outlive it; text of blanks alone gives an
// empty view.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Splits "30f" into 30 and "f". Signs and exponents are not taken, so the value is not negative.
// The unit keeps whatever follows the number, blanks included, so "2 s" yields " s", which Parse
// refuses.
bool ParseNumber(std::string_view s, double* value, std::string_view* unit) {
    size_t i = 0;
    bool digits = false;
    while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == '.')) {
        digits = digits || s[i] != '.';
        ++i;
    }
    if (!digits) return false;
    // strtod needs a terminated string, which a view into a longer text is not.
    const std::string num(s.substr(0, i));
    char* end = nullptr;
    *value = std::strtod(num.c_str(), &end);
    // "1.2.3" fails because strtod stops at the second dot, and a digit string too large for a
    // double fails as infinite.
    if (end != num.c_str() + num.size() || !std::isfinite(*value)) return false;
    *unit = s.substr(i);
    return true;
}

// Rounds to the nearest whole frame, halves upwards: 0.5 s at 25 frames a second is 12.5 and
// becomes 13.
int64_t StepFrames(const SyntheticStep& s, double fps) {
    const double frames = s.inFrames ? s.amount : s.amount * fps;
    return frames > 0 ? static_cast<int64_t>(std::llround(frames)) : 0;
}

}  // namespace

std::optional<SyntheticScript> SyntheticScript::Parse(std::string_view text, std::string* error) {
    SyntheticScript script;
    auto fail = [&](std::string_view item, const char* why) -> std::optional<SyntheticScript> {
        if (error) *error = std::string(why) + ": \"" + std::string(item) + "\"";
        return std::nullopt;
    };
    while (!text.empty()) {
        const size_t cut = text.find_first_of(";,");
        const std::string_view item = Trim(text.substr(0, cut));
        text = cut == std::string_view::npos ? std::string_view() : text.substr(cut + 1);
        // Doubled or trailing separators are therefore harmless.
        if (item.empty()) continue;
        const size_t blank = item.find_first_of(" \t");
        const std::string_view word = item.substr(0, blank);
        const std::string_view arg =
            blank == std::string_view::npos ? std::string_view() : Trim(item.substr(blank));
        if (word == "still" || word == "move") {
            SyntheticStep step;
            step.moving = word == "move";
            std::string_view unit;
            if (!ParseNumber(arg, &step.amount, &unit)) return fail(item, "duration expected");
            if (unit == "f") {
                step.inFrames = true;
            } else if (unit == "ms") {
                step.amount /= 1000.0;
            } else if (!unit.empty() && unit != "s") {
                return fail(item, "unit must be f, ms or s");
            }
            script.steps.push_back(step);
        } else if (word == "loop" && arg.empty()) {
            script.loop = true;
        } else if (word == "fast" && arg.empty()) {
            script.fast = true;
        } else if (word == "overlay" && (arg == "on" || arg == "off")) {
            script.overlay = arg == "on";
        } else if (word == "noise") {
            double n = 0;
            std::string_view unit;
            if (!ParseNumber(arg, &n, &unit) || !unit.empty() || n > 127)
                return fail(item, "noise 0-127 expected");
            // A fraction is cut off, so 12.7 becomes 12. Options given twice take the last value.
            script.noise = static_cast<int>(n);
        } else {
            return fail(item, "unknown item");
        }
    }
    return script;
}

SyntheticScript SyntheticScript::Demo() {
    SyntheticScript s;
    s.steps = {{false, 5.0, false}, {true, 5.0, false}};
    s.loop = true;
    return s;
}

SyntheticScript SyntheticScript::FromEnvironment(int cameraNumber) {
    const std::string own = "WK_SYNTH_SCRIPT_" + std::to_string(cameraNumber);
    const char* text = std::getenv(own.c_str());
    if (!text) text = std::getenv("WK_SYNTH_SCRIPT");
    if (!text) return Demo();
    std::string error;
    if (auto s = Parse(text, &error)) return *s;
    // A developer's setting: said on the console, not in the program's log.
    std::fprintf(stderr, "%s: %s; the demo script is used\n", own.c_str(), error.c_str());
    return Demo();
}

// Takes whole cycles by division, then walks the steps for the rest. For "still 2s; move 30f;
// loop" at 25 frames a second a cycle is 80 frames, 30 of them moving. Frame 139 means 140 frames:
// one cycle gives 30, and of the 60 left 50 are still and 10 move, so the result is 40.
int64_t SyntheticScript::MovedFrames(int64_t frame, double fps) const {
    if (frame < 0) return 0;
    int64_t cycle = 0;
    int64_t movingPerCycle = 0;
    for (const auto& s : steps) {
        const int64_t n = StepFrames(s, fps);
        cycle += n;
        if (s.moving) movingPerCycle += n;
    }
    int64_t moved = 0;
    int64_t left = frame + 1;  // frames 0..frame
    // The test of cycle avoids a division by zero when all steps round to no frames.
    if (loop && cycle > 0) {
        moved = (left / cycle) * movingPerCycle;
        left %= cycle;
    }
    for (const auto& s : steps) {
        if (left <= 0) break;
        const int64_t n = std::min(left, StepFrames(s, fps));
        if (s.moving) moved += n;
        left -= n;
    }
    return moved;
}

// A frame moves when it raises the count. For frame 0 the comparison is with frame -1, which
// counts as 0.
bool SyntheticScript::Moving(int64_t frame, double fps) const {
    return MovedFrames(frame, fps) != MovedFrames(frame - 1, fps);
}

}  // namespace wk
