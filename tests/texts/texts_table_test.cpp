// The text table: its shape, cells that callers join or compare, and the
// 8-bit bytes of every cell at the boundaries.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

#include "app/core/globals.h"
#include "app/core/texts.h"

namespace wk {
namespace {

// The values are the column numbers of LangTexts and the values LangIndex takes, so the enum stays
// unscoped to convert to int by itself.
enum Lang { kPl = 0, kEn = 1, kNo = 2 };

// Rows that carry a text; all others are empty.
const std::set<int> kUsedRows = {
    0,   1,   2,   3,   4,   5,   6,   7,   8,   11,  12,  13,  14,  15,  17,  18,  19,  20,  21,
    22,  23,  24,  25,  26,  27,  29,  30,  31,  32,  33,  34,  35,  36,  37,  38,  39,  40,  41,
    42,  43,  44,  45,  46,  47,  49,  50,  51,  52,  53,  54,  55,  56,  57,  58,  59,  60,  61,
    62,  63,  64,  65,  68,  69,  70,  71,  72,  73,  74,  75,  76,  77,  78,  79,  80,  81,  82,
    83,  84,  85,  86,  87,  88,  89,  90,  91,  92,  93,  94,  96,  97,  98,  99,  100, 101, 102,
    103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 119, 121, 122, 123, 124, 125, 126, 127,
    128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 140, 141, 142, 143, 144, 145, 146,
    147, 148, 149, 150, 151, 153, 154, 155, 158, 159, 161, 162, 163, 167, 168, 169, 170, 171, 172,
    173, 174, 175, 176, 177, 178, 179, 181, 182, 184, 185, 186, 188, 189, 190, 191, 192, 193, 194,
    195, 196, 197, 198, 199, 200, 201, 202, 203, 204, 205, 206, 207, 209, 210, 211, 213, 219, 220,
    223, 224, 226, 227, 228, 229, 233, 261, 262, 263, 264};

// LangIndex is a global that Txt reads, so each test puts the old value back on scope exit, even
// when an assertion returns early.
class LangIndexGuard {
  public:
    explicit LangIndexGuard(int lang) : saved_(LangIndex) { LangIndex = lang; }
    ~LangIndexGuard() { LangIndex = saved_; }
    LangIndexGuard(const LangIndexGuard&) = delete;
    LangIndexGuard& operator=(const LangIndexGuard&) = delete;

  private:
    int saved_;
};

TEST(TextTable, HasTextExactlyInTheUsedRows) {
    // Fixes the row count at compile time, which also keeps the literal row numbers used below
    // inside the array.
    static_assert(sizeof(LangTexts) / sizeof(LangTexts[0]) == 270);
    for (int row = 0; row < kLangRows; ++row) {
        for (int lang = 0; lang < 3; ++lang) {
            // Stops the test on a null cell, since the next line reads its first character.
            ASSERT_NE(LangTexts[row][lang], nullptr) << row;
            const bool empty = LangTexts[row][lang][0] == '\0';
            // The check works both ways: a used row must have text and an unused one must not. Row
            // 198 is the one exception, used in Polish and Norwegian but empty in English.
            const bool expectEmpty = !kUsedRows.count(row) || (row == 198 && lang == kEn);
            EXPECT_EQ(empty, expectEmpty) << "row " << row << " lang " << lang;
        }
    }
    // The last rows are checked by literal number, so this part does not depend on the value of
    // kLangRows.
    for (int row = 266; row < 270; ++row)
        for (int lang = 0; lang < 3; ++lang) EXPECT_STREQ(LangTexts[row][lang], "");
}

TEST(TextTable, TxtFollowsTheLanguageAndRefusesOtherRows) {
    for (int lang : {kPl, kEn, kNo}) {
        LangIndexGuard g(lang);
        EXPECT_STREQ(Txt(0), LangTexts[0][lang]);
        // Row 269 is the last valid one and is empty, while -1 and 270 lie just outside the table.
        // All three give an empty string, never a null pointer.
        EXPECT_STREQ(Txt(269), "");
        EXPECT_STREQ(Txt(-1), "");
        EXPECT_STREQ(Txt(270), "");
    }
    // A language index past the last column also gives "". Row 0 is a good probe because it has
    // text in every language, so the empty result can come only from the index.
    LangIndexGuard bad(3);
    EXPECT_STREQ(Txt(0), "");
}

// The text is given in UTF-8, as the table holds it. The encoded bytes are tested separately
// further down.
struct CellCase {
    int row;
    Lang lang;
    const char* text;
};

// Cells with letters outside ASCII, quotes, doubled blanks, and the texts
// that other texts are joined to (their blanks at either end count).
const CellCase kCells[] = {
    {0, kPl, "Wyrla Kamera"},
    {0, kEn, "Wyrl Camera"},
    {0, kNo, "Wyrt Kamera"},
    {5, kPl, "Tryb: dziewięć kamer"},
    {6, kPl, "Tryb: szesnaście kamer"},
    {15, kPl, "Błąd krytyczny konfiguracyjnych rejestrów Windows !!!"},
    {17, kPl, "Zła nazwa lub hasło!"},
    {23, kPl, "Max "},
    {23, kNo, "Maks "},
    {24, kPl, " znaków w haśle"},
    {24, kEn, " characters in password"},
    {24, kNo, " tegn i passord"},
    {37, kNo, " Ikke i bruk"},
    {38, kNo, "Initialisering"},
    {74, kNo, "Utløst"},
    {83, kNo, "Følsomhetsnivå"},
    {87, kPl, "7 - Duży"},
    {87, kNo, "Høy"},
    {103, kPl, "WAP 1.0  (obraz czarno-biały)"},
    {113, kNo, "Pålogging"},
    {122, kPl, " Kamera "},
    {122, kEn, " Camera "},
    {122, kNo, " Kamera"},
    {134, kPl, "   Wykryto ruch - kamera "},
    {134, kNo, "   Detektert bevegelse - kamera"},
    {141, kPl, "Twój tekst (max. "},
    {142, kPl, " znaków)"},
    {162, kPl, "Opóżnienie"},
    {168, kPl, "Masz zainstalowaną wersję: "},
    {169, kPl, "Aktualną, najnowszą wersją,\n\rktórą możesz pobrać z serwera Wyrlej Kamery jest: "},
    {169, kEn, "\n\rUp to date, latest version, which you can download: "},
    {169, kNo, "\n\rDen siste tilgjengelige versjonen: "},
    {177, kNo, "Etter installasjonen, vennligst start programmet på nytt."},
    {193, kNo, ". For å kunne bruke Wyrt Kamera DirectX v9.0 må vare installert."},
    {194, kPl, "Niepoprawne dane! Tylko cyfry są akceptowane!"},
    {194, kEn, "Invalid entry!  Only numbers are accepted!"},
    {197, kPl, "Jakość"},
    {198, kPl, " Klatka co :"},
    {198, kEn, ""},
    {198, kNo, " Oppdateringsrate :"},
    {205, kPl, "Odswieżanie"},
    {209, kPl, "Proszę czekać. Trwa kończenie aktywnych zadań kamer."},
    {220, kPl, "Wybór \"Wejścia video\" dla tego urządzenia TV nie jest możliwy."},
    {223, kNo,
     "Obs! Konfigurasjon av TV-enheten er kun mulig når driver til TV-enheten er valgt "
     "under \"Kameradriver\""},
    {226, kNo, "Kompositt"},
    {264, kNo, "VMC"},
};

// The whole string is compared, so a lost or added blank fails. Row 122 shows why that matters: "
// Kamera " ends in a blank in Polish, but " Kamera" does not in Norwegian.
TEST(TextTable, CellsHoldTheirExactText) {
    for (const auto& c : kCells)
        EXPECT_STREQ(LangTexts[c.row][c.lang], c.text) << "row " << c.row << " lang " << c.lang;
}

TEST(TextTable, OnlyRow169BreaksItsLine) {
    for (int row = 0; row < kLangRows; ++row) {
        for (int lang = 0; lang < 3; ++lang) {
            const std::string cell = LangTexts[row][lang];
            // The order is LF then CR, the reverse of the usual pair, so CR must stand right after
            // the first LF. The English cell begins with the pair, giving 0 + 1 = 1. A cell with
            // neither character fails as well, because npos + 1 wraps to 0 and does not equal
            // npos.
            if (row == 169)
                EXPECT_EQ(cell.find('\n') + 1, cell.find('\r')) << lang;
            else
                EXPECT_EQ(cell.find_first_of("\r\n"), std::string::npos) << row << " " << lang;
        }
    }
}

// Our own letter tables, independent of iconv: every non-ASCII letter of
// Polish in Windows-1250 and ISO-8859-2, and of Norwegian in Windows-1252.
// Both are one-to-one, so a cell they encode is encoded without loss.
const std::map<std::string, std::pair<unsigned char, unsigned char>> kPolish = {
    {"ą", {0xB9, 0xB1}}, {"ć", {0xE6, 0xE6}}, {"ę", {0xEA, 0xEA}}, {"ł", {0xB3, 0xB3}},
    {"ń", {0xF1, 0xF1}}, {"ó", {0xF3, 0xF3}}, {"ś", {0x9C, 0xB6}}, {"ź", {0x9F, 0xBC}},
    {"ż", {0xBF, 0xBF}}, {"Ą", {0xA5, 0xA1}}, {"Ć", {0xC6, 0xC6}}, {"Ę", {0xCA, 0xCA}},
    {"Ł", {0xA3, 0xA3}}, {"Ń", {0xD1, 0xD1}}, {"Ó", {0xD3, 0xD3}}, {"Ś", {0x8C, 0xA6}},
    {"Ź", {0x8F, 0xAC}}, {"Ż", {0xAF, 0xAF}}};
// One byte per letter is enough here, as Norwegian cells use a single charset, while Polish ones
// use two.
const std::map<std::string, unsigned char> kNorwegian = {{"æ", 0xE6}, {"ø", 0xF8}, {"å", 0xE5},
                                                         {"Æ", 0xC6}, {"Ø", 0xD8}, {"Å", 0xC5}};

// Encodes with the tables; false for a character they do not hold.
bool EncodeByTable(const std::string& utf8, Lang lang, bool iso, std::string& out) {
    // The result is emptied first and then grows letter by letter, so after a false return it
    // holds only the part encoded so far.
    out.clear();
    for (size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        // ASCII characters have the same byte in all the charsets used here and need no table.
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        // Only two-byte UTF-8 characters are handled, whose first byte has the form 110xxxxx. "ą"
        // is C4 85, and C4 & E0 = C0, so it passes; a three-byte character starting with E2 gives
        // E0 and is refused. A character cut off at the end is refused too, as is anything beyond
        // ASCII in English.
        if ((b & 0xE0) != 0xC0 || i + 1 >= utf8.size() || lang == kEn) return false;
        const std::string ch = utf8.substr(i, 2);
        if (lang == kPl) {
            const auto it = kPolish.find(ch);
            if (it == kPolish.end()) return false;
            // The pair holds the Windows-1250 byte first and the ISO-8859-2 byte second, so "ś"
            // becomes 9C or B6 depending on iso.
            out.push_back(static_cast<char>(iso ? it->second.second : it->second.first));
        } else {
            // English has already returned above for such a character, which leaves Norwegian for
            // this branch.
            const auto it = kNorwegian.find(ch);
            if (it == kNorwegian.end()) return false;
            out.push_back(static_cast<char>(it->second));
        }
        i += 2;
    }
    return true;
}

TEST(TextTableBytes, EveryCellEncodesInItsCharsetWithoutLoss) {
    for (int row = 0; row < kLangRows; ++row) {
        for (int lang = 0; lang < 3; ++lang) {
            // Two Polish cells, rows 194 and 197, are in ISO-8859-2, and the other Polish ones are
            // in Windows-1250. The row makes no difference in the other languages. A new exception
            // must be added here as well as in the charset test below.
            const bool iso = lang == kPl && (row == 194 || row == 197);
            std::string expected;
            // Stops at the first cell the tables cannot encode, because expected would then be
            // incomplete and the comparison below meaningless.
            ASSERT_TRUE(EncodeByTable(LangTexts[row][lang], static_cast<Lang>(lang), iso, expected))
                << "row " << row << " lang " << lang << " holds a letter outside its charset";
            EXPECT_EQ(LangTextBytes(row, lang), expected) << "row " << row << " lang " << lang;
        }
    }
}

TEST(TextTableBytes, CharsetsByLanguageAndRow) {
    EXPECT_STREQ(LangTextCharset(5, kPl), "WINDOWS-1250");
    EXPECT_STREQ(LangTextCharset(194, kPl), "ISO-8859-2");
    EXPECT_STREQ(LangTextCharset(197, kPl), "ISO-8859-2");
    // Row 197 is special in Polish only: English stays ASCII and Norwegian stays Windows-1252.
    EXPECT_STREQ(LangTextCharset(197, kEn), "ASCII");
    EXPECT_STREQ(LangTextCharset(197, kNo), "WINDOWS-1252");
    EXPECT_STREQ(LangTextCharset(0, 3), "");
}

struct BytesCase {
    int row;
    Lang lang;
    // Letters outside ASCII are written as hex escapes. An escape takes in every hex digit that
    // follows it, so a literal is split where the next letter is one: "\x9C" and "cie" must be
    // separate strings, or the "c" would become part of the number. Before "w" or a blank no split
    // is needed.
    const char* bytes;
};

// The letters where the two Polish charsets differ ("ą" and "ś") decide
// which one a cell was written in.
const BytesCase kBytes[] = {
    {197, kPl, "Jako\xB6\xE6"},
    {194, kPl, "Niepoprawne dane! Tylko cyfry s\xB1 akceptowane!"},
    {6, kPl,
     "Tryb: szesna\x9C"
     "cie kamer"},
    {168, kPl, "Masz zainstalowan\xB9 wersj\xEA: "},
    {162, kPl, "Op\xF3\xBFnienie"},
    {15, kPl,
     "B\xB3\xB9"
     "d krytyczny konfiguracyjnych rejestr\xF3w Windows !!!"},
    {169, kPl,
     "Aktualn\xB9, najnowsz\xB9 wersj\xB9,\n\rkt\xF3r\xB9 mo\xBF"
     "esz pobra\xE6 z serwera "
     "Wyrlej Kamery jest: "},
    {87, kNo, "H\xF8y"},
    {113, kNo, "P\xE5logging"},
    {83, kNo, "F\xF8lsomhetsniv\xE5"},
    {197, kEn, "Quality"},
};

// Compares with bytes spelled out by hand, so a mistake shared by the letter tables and the
// encoder would still be noticed here.
TEST(TextTableBytes, ExactBytesOfCells) {
    for (const auto& c : kBytes)
        EXPECT_EQ(LangTextBytes(c.row, c.lang), std::string(c.bytes))
            << "row " << c.row << " lang " << c.lang;
}

// Rows and languages are tried just outside both ends of their ranges. For the two language cases
// row 0 has text in every column, so only the language can cause the empty result.
TEST(TextTableBytes, OutsideTheTableGivesNothing) {
    EXPECT_EQ(LangTextBytes(-1, kPl), "");
    EXPECT_EQ(LangTextBytes(270, kPl), "");
    EXPECT_EQ(LangTextBytes(0, 3), "");
    EXPECT_EQ(LangTextBytes(0, -1), "");
}

}  // namespace
}  // namespace wk
