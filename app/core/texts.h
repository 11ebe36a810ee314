#pragma once
// The text table of the three languages. Cells are UTF-8 here; their
// 8-bit encodings are applied where bytes leave the program.
#include <string>

namespace wk {

inline constexpr int kLangRows = 270;
extern const char* const LangTexts[kLangRows][3];

// The cell of a row in the current language (LangIndex). Rows outside the
// table give "".
const char* Txt(int row);

// The 8-bit character set (iconv name) of a cell where its bytes are fixed:
// Polish WINDOWS-1250, except rows 194 and 197 in ISO-8859-2 (they go into
// the ISO-8859-2 page templates); English ASCII; Norwegian WINDOWS-1252.
// "" for a language outside 0..2.
const char* LangTextCharset(int row, int lang);

// A cell's bytes in that character set; "" outside the table.
std::string LangTextBytes(int row, int lang);

}  // namespace wk
