#pragma once
// The values of a camera's key, one row each: the stored name (kept byte for
// byte: users' files hold it), its kind and default, the control on the
// camera pages it fills, the record field it sets, what a change of it does
// to the published pages and whether the dump shows it. The read, the save
// and the dump all walk this one table.
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>
#include <variant>

#include "settings/camera_record.h"
#include "settings/controls.h"
#include "settings/value_kind.h"

namespace wk {

class TForm2;
class Registry;

// Which published page set a change of the value sends out anew. A boolean
// counts as changed when it is switched on since the last save.
enum class Publishes { None, Www, Wap, Both };

using CameraControl =
    std::variant<std::monostate, WkCheckBox * TForm2::*, WkEdit * TForm2::*, WkSpinEdit * TForm2::*,
                 WkComboBox * TForm2::*, WkRadioGroup * TForm2::*>;
using CameraField = std::variant<std::monostate, bool CameraRecord::*, std::string CameraRecord::*,
                                 int32_t CameraRecord::*, double CameraRecord::*>;

// What a row's own steps work on.
struct CameraValueContext {
    int cam;
    TForm2& form;
    CameraRecord& record;
    Registry& reg;
    bool wwwCleared = false, wapCleared = false;
};

struct CameraValue {
    const char* name;
    ValueKind kind;
    double def;            // booleans 0/1; strings default to ""
    int min = 0, max = 0;  // the spin edit's limits (0 and 0: none)
    CameraControl control = {};
    CameraField field = {};
    Publishes publishes = Publishes::None;
    Dumped dumped = Dumped::No;
    bool saved = true;  // false: the publishing step writes it
    // The control's handler, run after the read so dependent controls follow.
    void (TForm2::*after)() = nullptr;
    // Run after the control and the field are set, on read and on save.
    void (*read)(CameraValueContext&, const CameraValue&) = nullptr;
    void (*written)(CameraValueContext&, const CameraValue&) = nullptr;
    // A float read and save of its own (the picture rates).
    void (*readOwn)(CameraValueContext&, const CameraValue&) = nullptr;
    double (*saveOwn)(CameraValueContext&, const CameraValue&) = nullptr;
};

// Sets the row's record field, if it has one, to a value of the row's kind.
template <class T>
void SetField(CameraRecord& r, const CameraField& field, const T& value) {
    std::visit(
        [&](auto member) {
            if constexpr (!std::is_same_v<decltype(member), std::monostate>) {
                using Field = std::remove_reference_t<decltype(r.*member)>;
                if constexpr (std::is_convertible_v<T, Field>) r.*member = value;
            }
        },
        field);
}

std::span<const CameraValue> CameraValues();
// The row of a stored name; the program stops on a name not in the table.
const CameraValue& CameraValueNamed(const std::string& name);
// The spin edit of a value, with the value's limits.
WkSpinEdit* CameraSpin(QWidget* parent, const char* control, const char* value);

}  // namespace wk
