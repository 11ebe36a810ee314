// The general settings: program key values, their controls and Cfg* copies.
#include <type_traits>

#include "app/core/globals.h"
#include "app/core/log.h"
#include "app/core/system.h"
#include "settings/config_form.h"
#include "settings/general_values.h"
#include "settings/links.h"
#include "settings/settings_store.h"
#include "settings/store.h"

namespace wk {
namespace {

// std::visit compiles the lambda for each pointer type in the variant, so the type tests keep
// mismatched assignments out of the build. A value lands only in a copy of its own type or an
// atomic of it: an int32_t goes to an int32_t or a std::atomic of int32_t. An empty copy, or one
// of another type, stays untouched.
template <class T>
void SetCopy(const GeneralCopy& copy, const T& value) {
    std::visit(
        [&](auto target) {
            if constexpr (!std::is_same_v<decltype(target), std::monostate>) {
                using Target = std::remove_pointer_t<decltype(target)>;
                if constexpr (std::is_same_v<Target, T> || std::is_same_v<Target, std::atomic<T>>)
                    *target = value;
            }
        },
        copy);
}

// Null when the row's control is of another type, so callers probe one type after another to find
// the one the row holds.
template <class Control>
Control* ControlOf(const TForm2& f, const GeneralValue& v) {
    auto* member = std::get_if<Control * TForm2::*>(&v.control);
    return member ? f.**member : nullptr;
}

int32_t ControlNumber(const TForm2& f, const GeneralValue& v) {
    if (auto* spin = ControlOf<WkSpinEdit>(f, v)) return spin->Value();
    if (auto* group = ControlOf<WkRadioGroup>(f, v)) return group->ItemIndex();
    return 0;
}

std::string ControlText(const TForm2& f, const GeneralValue& v) {
    if (auto* edit = ControlOf<WkEdit>(f, v)) return edit->Text();
    if (auto* combo = ControlOf<WkComboBox>(f, v)) return combo->Text();
    return {};
}

// Each value passes through its control, so the control's limits apply to
// the copy.
void ReadValue(Registry& reg, const TForm2& f, const GeneralValue& v) {
    switch (v.kind) {
        case ValueKind::Bool: {
            bool b = RegReadBoolDef(reg, v.name, v.def != 0);
            if (auto* box = ControlOf<WkCheckBox>(f, v)) {
                box->SetChecked(b);
                b = box->Checked();
            }
            SetCopy(v.copy, b);
            return;
        }
        case ValueKind::Integer: {
            int32_t n = RegReadIntegerDef(reg, v.name, static_cast<int32_t>(v.def));
            // Setting and reading back makes the copy what the control accepted. The store keeps
            // its own number until the next save, as the read writes only a missing value's
            // default.
            if (auto* spin = ControlOf<WkSpinEdit>(f, v)) {
                spin->SetValue(n);
                n = spin->Value();
            } else if (auto* group = ControlOf<WkRadioGroup>(f, v)) {
                group->SetItemIndex(n);
                n = group->ItemIndex();
            }
            SetCopy(v.copy, n);
            if (v.take) v.take(n);
            return;
        }
        case ValueKind::String: {
            std::string t = RegReadStringDef(reg, v.name, v.text);
            // Only an edit is filled; a row with a combo box, such as "DialUp", or with no
            // control, such as "FourCC", passes the stored text straight to its copy.
            if (auto* edit = ControlOf<WkEdit>(f, v)) {
                edit->SetText(t);
                t = edit->Text();
            }
            SetCopy(v.copy, t);
            return;
        }
        default:
            return;
    }
}

// Saves one value; true when it differs from the stored one.
bool SaveValue(Registry& reg, const TForm2& f, const GeneralValue& v, bool compare) {
    // The value is written even when compare is false; only the answer then stays false.
    bool changed = false;
    switch (v.kind) {
        case ValueKind::Bool: {
            // A saved Bool row must name a check box, since the pointer is used without a test.
            const bool b = ControlOf<WkCheckBox>(f, v)->Checked();
            changed = compare && RegBoolDiffers(reg, v.name, b);
            reg.WriteBool(v.name, b);
            SetCopy(v.copy, b);
            break;
        }
        case ValueKind::Integer: {
            const int32_t n = ControlNumber(f, v);
            changed = compare && RegIntegerDiffers(reg, v.name, n);
            reg.WriteInteger(v.name, n);
            SetCopy(v.copy, n);
            if (v.take) v.take(n);
            break;
        }
        case ValueKind::String: {
            const std::string t = ControlText(f, v);
            changed = compare && RegStringDiffers(reg, v.name, t);
            reg.WriteString(v.name, t);
            SetCopy(v.copy, t);
            break;
        }
        default:
            break;
    }
    return changed;
}

}  // namespace

int ReadGeneralSettings() {
    TForm2& f = CreateForm2();
    Registry reg;
    if (!reg.OpenKey(RegKeyPath, true)) return 0;
    try {
        for (const GeneralValue& v : GeneralValues()) ReadValue(reg, f, v);
        // Called after the loop so that the handler finds the controls already holding the read
        // values.
        f.RadioGroupModeClick();
        reg.CloseKey();
        return 0;
    } catch (const RegistryError& e) {
        LogSettingsError("Blad odczytu ustawien", e);
        return -1;
    }
}

int WriteGeneralSettings() {
    TForm2& f = CreateForm2();
    int result = 0;
    Registry reg;
    if (!reg.OpenKey(RegKeyPath, true)) return 0;
    try {
        bool peerChanged = false;
        for (const GeneralValue& v : GeneralValues()) {
            if (!v.saved) continue;
            // Network rows are compared each time, Peer rows until the first difference. With
            // "Mode Comm" unchanged, "P2P_Lokal_Port" stored as 80 and 8080 in the window, the
            // result becomes 1 and peerChanged true; "P2P_Forward" and the later Peer rows are
            // then written without a comparison, as the outcome is settled.
            const bool compare =
                v.changes == Changes::Network || (v.changes == Changes::Peer && !peerChanged);
            if (!SaveValue(reg, f, v, compare)) continue;
            result = 1;
            if (v.changes == Changes::Peer) peerChanged = true;
        }
        // One call covers however many Peer values changed, and each failed flag is logged inside
        // it.
        if (peerChanged) ClearPublicFlags();

        // The result is not looked at: SetAutoStart logs a failure itself.
        const SettingsServices& s = Services();
        // This follows the loop because SaveValue has by then set CfgAutoStart from the check box.
        if (s.setAutoStart && s.programPath)
            s.setAutoStart(CfgAutoStart, "DodadOdizar", s.programPath(),
                           AutoStartArgument(LangIndex));

        reg.CloseKey();
        return result;
    } catch (const RegistryError& e) {
        LogSettingsError("Blad zapisu ustawien", e);
        return -1;
    }
}

}  // namespace wk
