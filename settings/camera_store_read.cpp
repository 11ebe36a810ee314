// A camera's values from its key into the camera pages and its record.
#include "app/core/globals.h"
#include "settings/camera_store_util.h"
#include "settings/camera_values.h"
#include "settings/config_form.h"
#include "settings/links.h"
#include "settings/settings_store.h"
#include "settings/store.h"

namespace wk {
namespace {

// Loads one table row. The value goes from the registry into the row's control, and what the
// control then reports goes into the record. A row with readOwn skips all of this and must fill
// its controls and record itself.
void ReadValue(CameraValueContext& c, const CameraValue& v) {
    if (v.readOwn) {
        v.readOwn(c, v);
        return;
    }
    TForm2& f = c.form;
    switch (v.kind) {
        case ValueKind::Shown:
            return;
        case ValueKind::Bool: {
            const bool b = RegReadBoolDef(c.reg, v.name, v.def != 0);
            if (auto* box = std::get_if<WkCheckBox * TForm2::*>(&v.control)) {
                (f.**box)->SetChecked(b);
                SetField(c.record, v.field, (f.**box)->Checked());
            } else {
                SetField(c.record, v.field, b);
            }
            return;
        }
        case ValueKind::Integer: {
            const int32_t n = RegReadIntegerDef(c.reg, v.name, static_cast<int32_t>(v.def));
            // Starts as the raw number, so a row without a control, such as "SMS typ", stores the
            // registry value unchanged.
            int32_t shown = n;
            if (auto* spin = std::get_if<WkSpinEdit * TForm2::*>(&v.control)) {
                (f.**spin)->SetValue(n);
                shown = (f.**spin)->Value();
            } else if (auto* combo = std::get_if<WkComboBox * TForm2::*>(&v.control)) {
                (f.**combo)->SetItemIndex(n);
                shown = (f.**combo)->ItemIndex();
            } else if (auto* group = std::get_if<WkRadioGroup * TForm2::*>(&v.control)) {
                (f.**group)->SetItemIndex(n);
                shown = (f.**group)->ItemIndex();
            }
            SetField(c.record, v.field, shown);
            return;
        }
        case ValueKind::Float:
            SetField(c.record, v.field, RegReadFloatDef(c.reg, v.name, v.def));
            return;
        case ValueKind::String:
        case ValueKind::Bytes: {
            // A password the scrambler refuses throws out of here, and the rows after it are not
            // read.
            const std::string text = v.kind == ValueKind::String
                                         ? RegReadStringDef(c.reg, v.name, "")
                                         : Unscrambled(RegReadBytesDef(c.reg, v.name, ""));
            if (auto* edit = std::get_if<WkEdit * TForm2::*>(&v.control)) {
                (f.**edit)->SetText(text);
                SetField(c.record, v.field, (f.**edit)->Text());
            } else {
                SetField(c.record, v.field, text);
            }
            return;
        }
    }
}

}  // namespace

// Each value passes through its control, so the control's limits apply to
// the record; the handlers run where the dependent controls must follow.
int ReadCameraSettings(int cam) {
    TForm2& f = CreateForm2();
    Registry reg;
    if (!reg.OpenKey(CameraKeyPath(cam), true)) return 0;
    CameraValueContext c{cam, f, RecordOf(cam), reg};
    try {
        for (const CameraValue& v : CameraValues()) {
            // The read hook needs the control and record already filled by ReadValue. The form's
            // handler comes last; what it changes in the controls of later rows is overwritten
            // when their turn comes.
            ReadValue(c, v);
            if (v.read) v.read(c, v);
            if (v.after) (f.*v.after)();
        }
        reg.CloseKey();
        return 0;
    } catch (const RegistryError& e) {
        LogSettingsError("Blad odczytu ustawien", e);
        // Rows read before the failing one keep their new values in the controls and the record.
        return -1;
    } catch (const ScrambleFailure&) {
        return -1;
    }
}

// Asks the registry, not the form, so edits not yet saved have no effect. Names and defaults come
// from the value table and so match the full read. The result is -1 for a camera that is off, has
// no device stored, or cannot be read.
int ReadCameraDevice(int cam) {
    const CameraValue& active = CameraValueNamed("Active");
    const CameraValue& stored = CameraValueNamed("Device");
    Registry reg;
    if (!reg.OpenKey(CameraKeyPath(cam), true)) return -1;
    try {
        const int device =
            RegReadBoolDef(reg, active.name, active.def != 0)
                ? RegReadIntegerDef(reg, stored.name, static_cast<int32_t>(stored.def))
                : -1;
        reg.CloseKey();
        return device;
    } catch (const RegistryError& e) {
        LogSettingsError("Blad odczytu ustawien", e);
        return -1;
    }
}

// Cameras count from 0 in the code but from 1 in the registry: cam 0 has the key "Kamera 1".
std::string CameraKeyPath(int cam) {
    return RegKeyPath + "Kamera " + std::to_string(cam + 1) + "\\";
}

// Milliseconds between detections: one frame time up to 5 frames per second, then held at 200. So
// 4 gives 250, 5 gives 200 and 25 still gives 200. A rate of 0 or less counts as 1, which avoids
// dividing by zero and gives 1000.
int DetectionInterval(int systemFps) {
    return systemFps > 5 ? 200 : 1000 / std::max(systemFps, 1);
}

}  // namespace wk
