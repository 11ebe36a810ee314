#pragma once
// Small services every area uses: the single-instance test, four-character
// codes, the credential scrambler, file names, the local addresses, the
// autostart entry and picture scaling.
#include <QImage>
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace wk {

// A text that does not convert to the number asked for.
class ConvertError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// true when another process holds name; otherwise this process now holds it
// until it ends (the kernel releases it however the process ends).
bool IsAlreadyRunning(const std::string& name);

// The bytes of a four-character code as a number, the first byte lowest
// ("MP43" gives 859066445, "" gives 0). Throws ConvertError for a text
// longer than four bytes or a value past the signed 32-bit range.
int32_t StrBytesToInt(std::string_view text);
// The inverse: text becomes the value's bytes from the lowest, at least two,
// without the high zero bytes of values of 0x10000 and more.
void IntToStrBytes(int32_t value, std::string& text);

struct Guid {
    std::array<uint8_t, 16> bytes{};
};
bool SameGUID(const Guid& a, const Guid& b);

// Every byte an ASCII letter or digit; an empty text passes.
bool IsAlphaNumeric(std::string_view text);

// The reversible scramble of stored credentials and passwords: direction +1
// scrambles, -1 unscrambles (0 done); any other direction gives -1 and
// leaves text alone. The length never changes; texts of ASCII characters
// never scramble to a zero byte.
int ScrambleString(std::string& text, int direction);

// Size in bytes; 0 when the file does not exist, -2 when it cannot be measured.
int64_t GetFileSize64(const std::string& fileName);

// list becomes the local IPv4 addresses, each followed by separator.
void GetLocalIPList(char separator, std::string& list);

// Cuts name before its last "." (none: unchanged). Result 0.
int RemoveFileExt(std::string& name);
// name becomes the text after its last "." ("" when there is none or it is
// last). Result 0.
int ExtractExtNoDot(std::string& name);

// The language argument that starts the program in language langIndex:
// "", "ang" or "nor".
std::string AutoStartArgument(int langIndex);
// Adds (replaces) or removes the session autostart entry valueName that runs
// programPath with argument (none when empty). 0 done, -1 failed (logged).
int SetAutoStart(bool add, const std::string& valueName, const std::string& programPath,
                 const std::string& argument);

// destination becomes source stretched to width x height in format. It
// works on QImage only, so frame threads may call it. Result 0.
int ScaleBitmap(const QImage& source, QImage& destination, int width, int height,
                QImage::Format format);

}  // namespace wk
