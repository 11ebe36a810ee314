#pragma once
// What the synthetic camera shows over time. A script is a list of steps,
// for example "still 2s; move 30f; loop": the object stays put for two
// seconds, then moves for 30 frames, and the whole repeats. Without "loop"
// the object stays still after the last step. Frame n moves when it lies in
// a "move" step, so it differs from frame n - 1; everything drawn is a pure
// function of the frame number, the script and (for the clock) the time.
//
//   step     := "still" dur | "move" dur
//   option   := "loop" | "overlay" ("on"|"off") | "noise" N | "fast"
//   dur      := number with unit "f" (frames), "ms" or "s" (default s)
//
// "overlay off" leaves out the camera label, clock and frame counter (they
// change every frame); "noise N" adds +-N of fixed per-pixel noise; "fast"
// delivers frames as fast as they can be drawn instead of at the frame rate.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wk {

struct SyntheticStep {
    bool moving = false;
    double amount = 0;  // frames or seconds
    bool inFrames = false;
};

struct SyntheticScript {
    std::vector<SyntheticStep> steps;
    bool loop = false;
    bool overlay = true;
    int noise = 0;
    bool fast = false;

    // Steps separated by ";" or ","; nullopt with *error set on a bad item.
    static std::optional<SyntheticScript> Parse(std::string_view text,
                                                std::string* error = nullptr);
    // The script of a camera without one: still 5 s, move 5 s, again.
    static SyntheticScript Demo();
    // WK_SYNTH_SCRIPT_<camera number>, else WK_SYNTH_SCRIPT, else Demo(). A
    // script that does not parse is reported on stderr and Demo() used.
    static SyntheticScript FromEnvironment(int cameraNumber);

    // Moving frames among frames 0..frame (inclusive) at the given rate,
    // which fixes the length of steps given in seconds.
    int64_t MovedFrames(int64_t frame, double fps) const;
    bool Moving(int64_t frame, double fps) const;
};

}  // namespace wk
