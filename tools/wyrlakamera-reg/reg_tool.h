#pragma once
// Commands of wyrlakamera-reg. Each returns the process exit code.
#include <string>
#include <vector>

namespace wk::regtool {

enum Exit : int {
    kOk = 0,
    kNotFound = 1,    // no such key or value; no stored credentials
    kBadInput = 2,    // usage, a value that does not parse, a wrong kind
    kStoreError = 3,  // the settings file cannot be read, parsed or written
};

using Args = std::vector<std::string>;

int List(const Args& args);
int Get(const Args& args);
int Set(const Args& args);
int Delete(const Args& args);
int Provision(const Args& args);

// --string, --int, ...: an option whose next argument is a value.
bool IsKindOption(const std::string& arg);

// Prints "wyrlakamera-reg: message" to standard error and returns code.
int Fail(int code, const std::string& message);

}  // namespace wk::regtool
