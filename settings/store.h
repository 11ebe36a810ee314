#pragma once
// Read-with-default and change tests on an open settings key. Every read
// routine writes a missing value's default first, so the value exists
// afterwards; a value of another kind is a RegistryError, never replaced.
// Change tests read without writing and compare exactly.
#include <cstdint>
#include <exception>
#include <string>

#include "platform/settings/registry.h"

namespace wk {

std::string RegReadStringDef(Registry& reg, const std::string& name, const std::string& def);
int32_t RegReadIntegerDef(Registry& reg, const std::string& name, int32_t def);
double RegReadFloatDef(Registry& reg, const std::string& name, double def);
bool RegReadBoolDef(Registry& reg, const std::string& name, bool def);
// A string kept byte for byte, zeros included (scrambled passwords).
std::string RegReadBytesDef(Registry& reg, const std::string& name, const std::string& def);

bool RegStringDiffers(Registry& reg, const std::string& name, const std::string& value);
bool RegIntegerDiffers(Registry& reg, const std::string& name, int32_t value);
bool RegBoolDiffers(Registry& reg, const std::string& name, bool value);
bool RegFloatDiffers(Registry& reg, const std::string& name, double value);
bool RegBytesDiffers(Registry& reg, const std::string& name, const std::string& value);

// Logs why the settings could not be read or written: the store's own text
// names the key, the value and what was wrong ("not a string").
void LogSettingsError(const char* action, const std::exception& e);

// "True" / "False", as the dumps write booleans.
const char* BoolText(bool b);

}  // namespace wk
