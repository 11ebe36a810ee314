// The settings dumps to the log and the cameras' public flags. The dumps
// name each value they write: no password, no API id and none of the page
// server's values reach the log.
#include "app/core/globals.h"
#include "app/core/log.h"
#include "settings/camera_values.h"
#include "settings/config_form.h"
#include "settings/general_values.h"
#include "settings/links.h"
#include "settings/settings_store.h"
#include "settings/store.h"

namespace wk {
namespace {

void Line(const std::string& name, const std::string& value) {
    WriteLog(" " + name + " - " + value);
}
// The reader must match the kind the value was stored with: a mismatch throws RegistryError, which
// ends the calling dump with -1. A kind other than Bool and Integer is read as a string.
void StoredLine(Registry& reg, const char* name, ValueKind kind) {
    if (kind == ValueKind::Bool)
        Line(name, BoolText(reg.ReadBool(name)));
    else if (kind == ValueKind::Integer)
        Line(name, std::to_string(reg.ReadInteger(name)));
    else
        Line(name, reg.ReadString(name));
}

}  // namespace

int WriteCameraBool(int cameraNumber, const std::string& name, bool value) {
    Registry reg;
    if (!reg.OpenKey(RegKeyPath + "Kamera " + std::to_string(cameraNumber) + "\\", true)) return 0;
    try {
        reg.WriteBool(name, value);
        reg.CloseKey();
        return 0;
    } catch (const RegistryError&) {
        return -1;
    }
}

// Only cameras 1 to 4: the published page set names those four.
int ClearPublicFlags() {
    // A failed write is logged and the loop goes on, so a store error on one camera does not keep
    // the other flags from being cleared.
    for (int n = 1; n <= 4; ++n)
        for (const char* name : {"WWW-public", "WAP-public"})
            if (WriteCameraBool(n, name, false) != 0)
                WriteLog(NowText() + " Blad zerowania " + name + " kamery " + std::to_string(n));
    return 0;
}

int LogGeneralDump() {
    Registry reg;
    if (!reg.OpenKey(RegKeyPath, false)) return 0;
    try {
        WriteLog(NowText() + " --- Konfiguracja ogólna");
        std::string user;
        // Both an absent reader and a failure code put the error text in the User line; the dump
        // goes on either way.
        const int userResult = Services().readStoredUser ? Services().readStoredUser(user) : -1;
        Line("User", userResult == 0 ? user : "Blad odczytu uzytkownika z rejestru");
        Line("IP", Services().localIPList ? Services().localIPList(" ") : std::string());
        for (const GeneralValue& v : GeneralValues())
            if (v.dumped == Dumped::Stored) StoredLine(reg, v.name, v.kind);
        reg.CloseKey();
        return 0;
    } catch (const RegistryError&) {
        return -1;
    }
}

// A camera with no record or an inactive one answers 0 with nothing logged. The index counts from
// 0 and the heading from 1, so index 2 is logged as camera 3.
int LogCameraConfig(int cam) {
    const CameraRecord* r = Cameras().Record(cam);
    if (!r || !r->Active) return 0;
    Registry reg;
    if (!reg.OpenKey(CameraKeyPath(cam), false)) return 0;
    const TForm2& f = CreateForm2();
    try {
        WriteLog(NowText() + " --- Konfiguracja kamery " + std::to_string(cam + 1));
        for (const CameraValue& v : CameraValues()) {
            // A row marked ControlText must name a combo box: std::get throws
            // std::bad_variant_access for another control type, and the catch below takes only
            // RegistryError. Its line shows the window's current text, while a Stored row shows
            // the value in the key.
            if (v.dumped == Dumped::ControlText)
                Line(v.name, (f.*std::get<WkComboBox * TForm2::*>(v.control))->Text());
            else if (v.dumped == Dumped::Stored)
                StoredLine(reg, v.name, v.kind);
        }
        reg.CloseKey();
        return 0;
    } catch (const RegistryError&) {
        return -1;
    }
}

}  // namespace wk
