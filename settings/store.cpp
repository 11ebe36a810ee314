/*
 * Reads and compares values of an already open settings key. Each read routine first asks whether
 * the value exists; a missing one is written with its default, which is also the answer, and a
 * present one is read as it stands. The change tests only read, so a caller can compare before it
 * saves. Store errors pass through to the caller.
 */
#include "settings/store.h"

#include "app/core/log.h"

namespace wk {

// The default is returned as written: the key's reads see the file as it was
// opened, not the staged write.
std::string RegReadStringDef(Registry& reg, const std::string& name, const std::string& def) {
    // A default is returned up to its first zero character: "ab", a zero, then "c" gives "ab".
    // With no zero, find returns npos and substr gives the whole text.
    if (!reg.ValueExists(name)) {
        reg.WriteString(name, def);
        return def.substr(0, def.find('\0'));
    }
    return reg.ReadString(name);
}

int32_t RegReadIntegerDef(Registry& reg, const std::string& name, int32_t def) {
    if (!reg.ValueExists(name)) {
        reg.WriteInteger(name, def);
        return def;
    }
    return reg.ReadInteger(name);
}

double RegReadFloatDef(Registry& reg, const std::string& name, double def) {
    if (!reg.ValueExists(name)) {
        reg.WriteFloat(name, def);
        return def;
    }
    return reg.ReadFloat(name);
}

bool RegReadBoolDef(Registry& reg, const std::string& name, bool def) {
    if (!reg.ValueExists(name)) {
        reg.WriteBool(name, def);
        return def;
    }
    return reg.ReadBool(name);
}

std::string RegReadBytesDef(Registry& reg, const std::string& name, const std::string& def) {
    // The default comes back whole here, embedded zeros included, unlike in RegReadStringDef.
    if (!reg.ValueExists(name)) {
        reg.WriteString(name, def);
        return def;
    }
    return reg.ReadStringBytes(name);
}

bool RegStringDiffers(Registry& reg, const std::string& name, const std::string& value) {
    return reg.ReadString(name) != value;
}

bool RegIntegerDiffers(Registry& reg, const std::string& name, int32_t value) {
    return reg.ReadInteger(name) != value;
}

bool RegBoolDiffers(Registry& reg, const std::string& name, bool value) {
    return reg.ReadBool(name) != value;
}

// NaN is unequal to itself, so a stored NaN counts as different even when the new value is NaN.
bool RegFloatDiffers(Registry& reg, const std::string& name, double value) {
    return !(reg.ReadFloat(name) == value);
}

bool RegBytesDiffers(Registry& reg, const std::string& name, const std::string& value) {
    return reg.ReadStringBytes(name) != value;
}

const char* BoolText(bool b) {
    return b ? "True" : "False";
}

void LogSettingsError(const char* action, const std::exception& e) {
    WriteLog(NowText() + " " + action + " - " + e.what());
}

}  // namespace wk
