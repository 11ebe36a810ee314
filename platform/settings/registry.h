#pragma once
// The settings store: a typed, hierarchical key/value file in place of the
// Windows registry. Keys are absolute paths such as
// "\Software\Wyrla Kamera\Kamera 1\"; value names compare without regard to
// case. Values keep every byte (strings may hold byte 0), floats keep their
// exact 8 bytes.
//
// Reads see the file as it was when the key was opened. Writes are staged
// and committed by CloseKey() (and by the destructor): the file is re-read
// under the store lock, the staged changes applied, and the result written
// to a temporary file, fsync'd and renamed into place with mode 0600.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace wk {

// A read of a wrong kind, a missing integer/bool/float met by a plain read,
// or an I/O failure. The settings stores log it ("Blad odczytu ustawien",
// "Blad zapisu ustawien") and the user sees "Błąd krytyczny
// konfiguracyjnych rejestrów Windows !!!".
class RegistryError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

enum class RegKind : uint8_t { String, ExpandString, Integer, Binary };

struct RegValue {
    RegKind kind = RegKind::String;
    std::string data;     // String/ExpandString: the text bytes; Binary: the bytes
    int32_t integer = 0;  // Integer
};

// Where the store file lives: the file SetSettingsFile named (tests, the
// command-line editor's --file), else the environment variable
// WK_SETTINGS_FILE, else "Rejestr.wk" in the running program's folder
// (ExeDir). An empty path restores the default.
void SetSettingsFile(const std::filesystem::path& file);
std::filesystem::path SettingsFile();

class Registry {
  public:
    Registry();
    ~Registry();  // commits staged writes; errors are swallowed (use CloseKey to see them)
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    // Opens an absolute key (leading "\"), or one relative to the open key,
    // after committing what the previous key staged. Never throws: false when
    // the key is missing (and !canCreate), the store cannot be read or parsed
    // (reported to the log; the file is left alone) or the commit failed.
    bool OpenKey(const std::string& key, bool canCreate);
    // Commits staged writes. Throws RegistryError when the commit fails.
    void CloseKey();
    const std::string& CurrentPath() const { return path_; }

    bool KeyExists(const std::string& key);
    bool DeleteKey(const std::string& key);
    bool ValueExists(const std::string& name) const;
    std::optional<RegKind> GetDataType(const std::string& name) const;
    std::vector<std::string> GetValueNames() const;
    std::vector<std::string> GetKeyNames() const;

    // Missing -> "". Wrong kind -> RegistryError. Text up to the first zero,
    // as the registry reads REG_SZ.
    std::string ReadString(const std::string& name) const;
    // The whole stored bytes, zeros included (scrambled secrets).
    std::string ReadStringBytes(const std::string& name) const;
    int32_t ReadInteger(const std::string& name) const;  // missing/wrong kind -> RegistryError
    bool ReadBool(const std::string& name) const;        // ReadInteger != 0
    double ReadFloat(const std::string& name) const;     // Binary of 8 bytes only
    std::string ReadBinary(const std::string& name) const;

    void WriteString(const std::string& name, const std::string& bytes);
    void WriteExpandString(const std::string& name, const std::string& bytes);
    void WriteInteger(const std::string& name, int32_t value);
    void WriteBool(const std::string& name, bool value);
    void WriteFloat(const std::string& name, double value);
    void WriteBinary(const std::string& name, const std::string& bytes);
    bool DeleteValue(const std::string& name);

  private:
    struct Impl;
    Impl* impl_;
    std::string path_;
};

}  // namespace wk
