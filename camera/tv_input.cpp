/*
 * Selects the physical input of a capture card by routing its crossbar. An apply first tries the
 * tuner route to learn whether the card is a TV device, then turns the chosen list item into a
 * connector type and routes that one. Both steps use the same routing method, which reports
 * success through its flag.
 */
#include "camera/tv_input.h"

#include "camera/obraz_kam.h"
#include "platform/capture/crossbar.h"

namespace wk {

int TVInputConnector(int item) {
    switch (item) {
        case 0:
            return PhysConn_Video_Composite;
        case 1:
            return PhysConn_Video_SVideo;
        default:
            return PhysConn_None;
    }
}

void TObrazKam::SetTVInput(int connectorType, bool& done) {
    done = false;
    try {
        VideoSource* source = FilterGraph ? FilterGraph->Source() : nullptr;
        if (!source) return;
        std::optional<Crossbar> crossbar = Crossbar::Find(*source);
        if (!crossbar) return;
        // -1 stands for no matching pin. Each loop stops at its first match, so of two composite
        // pins the lower index is taken.
        int input = -1, output = -1;
        for (int i = 0; i < crossbar->InputCount() && input < 0; ++i)
            if (crossbar->InputType(i) == connectorType) input = i;
        for (int o = 0; o < crossbar->OutputCount() && output < 0; ++o)
            if (crossbar->OutputType(o) == PhysConn_Video_VideoDecoder) output = o;
        if (input >= 0 && output >= 0 && crossbar->CanRoute(output, input)) {
            crossbar->Route(output, input);
            done = true;
        }
    } catch (...) {
    }
}

bool IsTVDevice(TObrazKam& k) {
    bool done = false;
    k.SetTVInput(PhysConn_Video_Tuner, done);
    return done;
}

int ApplyTVSettings(TObrazKam& k, int tvInput) {
    try {
        if (!IsTVDevice(k)) return 1;
        const int type = TVInputConnector(tvInput);
        bool done = false;
        if (type != PhysConn_None) k.SetTVInput(type, done);
        // Item 1 gives 0 once S-video is routed. Item 5 maps to no connector, so done stays false
        // and the result is -21, with the probe's tuner route left in place.
        return done ? 0 : -21;
    } catch (...) {
        return -20;
    }
}

}  // namespace wk
