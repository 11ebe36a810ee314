/*
 * Presents a device's inputs as crossbar pins and guesses each connector type from the tuner flag
 * or the input's name. Find copies the input list once, and routing then passes the choice on to
 * the same source, which must outlive the Crossbar.
 */
#include "platform/capture/crossbar.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/capture/capture_error.h"

namespace wk {
namespace {

// Keeps letters and digits in lower case, so "S-Video 2" becomes "svideo2" and spelling variants
// match one key.
std::string Folded(const std::string& s) {
    std::string out;
    for (char c : s)
        if (std::isalnum(static_cast<unsigned char>(c)))
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

// The first match wins, and the tuner flag outranks the name; an unknown name gives PhysConn_None.
PhysConn ConnectorTypeOfInput(const VideoInput& input) {
    if (input.tuner) return PhysConn_Video_Tuner;
    const std::string n = Folded(input.name);
    auto has = [&](const char* w) { return n.find(w) != std::string::npos; };
    if (has("svideo") || has("svhs")) return PhysConn_Video_SVideo;
    if (has("composite") || has("cvbs")) return PhysConn_Video_Composite;
    if (has("component") || has("ypbpr")) return PhysConn_Video_YRYBY;
    if (has("hdmi") || has("dvi") || has("sdi")) return PhysConn_Video_SerialDigital;
    if (has("rgb") || has("vga")) return PhysConn_Video_RGB;
    return PhysConn_None;
}

std::optional<Crossbar> Crossbar::Find(VideoSource& source) {
    auto inputs = source.Inputs();
    if (inputs.size() < 2) return std::nullopt;
    return Crossbar(source, std::move(inputs));
}

PhysConn Crossbar::InputType(int index) const {
    if (index < 0 || index >= InputCount()) return PhysConn_None;
    return ConnectorTypeOfInput(inputs_[static_cast<size_t>(index)]);
}

bool Crossbar::CanRoute(int output, int input) const {
    return output == 0 && input >= 0 && input < InputCount();
}

int Crossbar::Route(int output, int input) {
    if (!CanRoute(output, input)) return kCaptureFormatRefused;
    // A pin number is a position in inputs_; the device gets its own index for that input.
    return source_->SetInput(inputs_[static_cast<size_t>(input)].index);
}

}  // namespace wk
