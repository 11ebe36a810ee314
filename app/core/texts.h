#pragma once
// The text table of the three languages. Cells are UTF-8 here; the Parts'
// 8-bit encodings are applied where bytes leave the program.
namespace wk {

inline constexpr int kLangRows = 270;
extern const char* const LangTexts[kLangRows][3];

// The cell of a row in the current language (LangIndex). Rows outside the
// table give "".
const char* Txt(int row);

}  // namespace wk
