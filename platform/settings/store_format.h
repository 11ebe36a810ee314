#pragma once
// The settings file: readable text that keeps every byte.
//
//   # comment
//   [\Software\Wyrla Kamera\]
//   "Connect Mode" integer 0
//   "DialUp" string ""
//   "Path" expand "%25HOME%25/x"
//   "Ruch" binary 000000000000f83f  # 1.5
//
// One "[path]" line opens a key; below it one line per value: the quoted
// name, the kind (string, expand, integer, binary) and the data. Quoted
// texts and key paths hold their bytes as they are, except that "%", the
// double quote, control bytes, DEL and bytes that are not UTF-8 are written
// as "%" and two hex digits. Integers are signed 32-bit decimals; binary
// data is hex, two digits a byte (a float is its 8 bytes, little-endian;
// the comment after it only helps the reader). Lines may end in CR LF.
#include <string>
#include <string_view>

#include "platform/settings/store_document.h"

namespace wk::store {

// false with *error ("line N: ...") when the text is not a settings file.
bool ParseDocument(std::string_view text, Document& out, std::string* error);
std::string FormatDocument(const Document& doc);

// Pieces of the notation, for tools that print what the file holds.
std::string FormatKeyLine(const std::string& path);
std::string FormatValueLine(const NamedValue& v);
std::string QuoteBytes(std::string_view bytes);
std::string HexBytes(std::string_view bytes);
// A float's 8 bytes, little-endian, and back (bytes must hold 8).
std::string FloatBytes(double value);
double FloatFromBytes(std::string_view bytes);
// false when hex is not pairs of hex digits.
bool ParseHexBytes(std::string_view hex, std::string& out);

}  // namespace wk::store
