#include "settings/general_values.h"

#include <cstdlib>
#include <string_view>

#include "app/core/globals.h"
#include "settings/config_form.h"

namespace wk {
namespace {

using F = TForm2;
using K = ValueKind;
using D = Dumped;

// An item outside the four modes leaves the mode as it was.
void TakeConnectMode(int32_t item) {
    if (item >= 0 && item <= 3) CfgConnectMode = static_cast<uint8_t>(item);
}

// Anything but the peer item is the plain mode.
void TakeModeComm(int32_t item) {
    CfgModeComm = item == 1 ? 1 : 0;
}

// The dial-up list is filled when the window shows; it then chooses the
// entry of the copy, so the read fills only the copy.
const GeneralValue kValues[] = {
    // clang-format off
    {.name = "Connect Mode", .kind = K::Integer, .def = 0, .control = &F::RadioGroupConnectMode,
     .take = TakeConnectMode, .changes = Changes::Network, .dumped = D::Stored},
    {.name = "DialUp", .kind = K::String, .def = 0, .control = &F::ComboBoxDialUp,
     .copy = &CfgDialUpEntry, .changes = Changes::Network, .dumped = D::Stored},
    {.name = "DisConnect delay", .kind = K::Integer, .def = 0, .min = 0, .max = 60,
     .control = &F::SpinEditModemDelay, .copy = &CfgDisconnectDelay, .dumped = D::Stored},
    {.name = "Mode Comm", .kind = K::Integer, .def = 0, .control = &F::RadioGroupMode,
     .take = TakeModeComm, .changes = Changes::Peer, .dumped = D::Stored},
    {.name = "P2P_Lokal_Port", .kind = K::Integer, .def = 80, .control = &F::SpinEditHTTPPort,
     .copy = &CfgHttpPort, .changes = Changes::Peer, .dumped = D::Stored},
    {.name = "P2P_Forward", .kind = K::Bool, .def = 0, .control = &F::CheckBoxP2PForward,
     .copy = &CfgPortForward, .changes = Changes::Peer, .dumped = D::Stored},
    {.name = "P2P_Zewn_IP", .kind = K::String, .def = 0, .control = &F::EditIPForward,
     .copy = &CfgExternalIP, .changes = Changes::Peer, .dumped = D::Stored},
    {.name = "P2P_Zewn_Port", .kind = K::Integer, .def = 0, .control = &F::SpinEditPortForward,
     .copy = &CfgExternalPort, .changes = Changes::Peer, .dumped = D::Stored},
    {.name = "AutoUpgrade", .kind = K::Bool, .def = 0, .control = &F::CheckBoxWersjaNew,
     .copy = &CfgAutoUpgrade},
    {.name = "AutoStart", .kind = K::Bool, .def = 0, .control = &F::CheckBoxAutoStart,
     .copy = &CfgAutoStart},
    {.name = "FourCC", .kind = K::String, .def = 0, .text = "MP43", .copy = &CfgFourCC,
     .saved = false},
    // clang-format on
};

}  // namespace

std::span<const GeneralValue> GeneralValues() {
    return kValues;
}

WkSpinEdit* GeneralSpin(QWidget* parent, const char* control, const char* value) {
    for (const GeneralValue& v : kValues)
        if (std::string_view(value) == v.name) return new WkSpinEdit(parent, control, v.min, v.max);
    std::abort();
}

}  // namespace wk
