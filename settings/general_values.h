#pragma once
// The values of the program key, one row each: the stored name (kept byte
// for byte: users' files hold it), its kind and default, the control on the
// general page it fills, the Cfg* copy it sets, what a change of it means
// and whether the dump shows it. The read, the save and the dump all walk
// this one table.
#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <variant>

#include "settings/controls.h"
#include "settings/value_kind.h"

namespace wk {

class TForm2;

// What a saved change means: the network set-up changed (the save answers
// 1), or also the peer values changed (the public flags are cleared too).
// Peer values are compared only while every earlier one was equal.
enum class Changes { Nothing, Network, Peer };

using GeneralControl =
    std::variant<std::monostate, WkCheckBox * TForm2::*, WkEdit * TForm2::*, WkSpinEdit * TForm2::*,
                 WkComboBox * TForm2::*, WkRadioGroup * TForm2::*>;
using GeneralCopy =
    std::variant<std::monostate, bool*, std::string*, int32_t*, std::atomic<int32_t>*>;

struct GeneralValue {
    const char* name;
    ValueKind kind;
    double def;             // booleans 0/1; strings: text
    int min = 0, max = 0;   // the spin edit's limits (0 and 0: none)
    const char* text = "";  // a string's default
    GeneralControl control = {};
    GeneralCopy copy = {};
    // A copy that is not the control's value as it stands.
    void (*take)(int32_t) = nullptr;
    Changes changes = Changes::Nothing;
    Dumped dumped = Dumped::No;
    bool saved = true;  // false: read only
};

std::span<const GeneralValue> GeneralValues();
// The spin edit of a value, with the value's limits.
WkSpinEdit* GeneralSpin(QWidget* parent, const char* control, const char* value);

}  // namespace wk
