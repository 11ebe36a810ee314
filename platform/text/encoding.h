#pragma once
// The 8-bit encodings the program writes at its boundaries (log file, page
// templates, SMS forms, peer messages). Text inside the program is UTF-8.
//
// Rules for what does not convert:
// - UTF-8 to 8 bits: a character the encoding lacks becomes one "?", and so
//   does every byte of the input that is not well-formed UTF-8.
// - 8 bits to UTF-8: a byte the encoding leaves undefined becomes U+FFFD.
// Neither direction ever fails or drops text silently.
#include <iconv.h>

#include <string>
#include <string_view>

namespace wk {

enum class Encoding { Windows1250, Iso8859_2, Windows1252 };

// The iconv name of an encoding.
const char* EncodingName(Encoding e);

std::string FromUtf8(std::string_view utf8, Encoding to);
std::string ToUtf8(std::string_view bytes, Encoding from);

// One iconv conversion descriptor, closed with its owner.
class Iconv {
  public:
    Iconv(const char* to, const char* from);  // throws std::runtime_error when unsupported
    ~Iconv();
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    iconv_t get() const { return cd_; }
    void Reset() const;  // back to the initial shift state

  private:
    iconv_t cd_;
};

}  // namespace wk
