#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/text/control_chars.h"
#include "platform/text/encoding.h"
#include "platform/text/utf8.h"

namespace wk {
namespace {

TEST(TextEncoding, ConvertsToAndFromEachEncoding) {
    struct Case {
        Encoding encoding;
        const char* utf8;
        const char* bytes;
    };
    // Rows run in both directions, so they hold only text that converts fully. The two Polish code
    // pages differ in ą, ś and ź: ą is B9 in Windows-1250 and B1 in ISO 8859-2. A literal is split
    // after an escape when a hex digit follows, since the compiler would otherwise read that
    // letter as part of the escape.
    const Case cases[] = {
        {Encoding::Windows1250, "Zażółć gęślą jaźń",
         "Za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9 ja\x9F\xF1"},
        {Encoding::Windows1250, "ZAŻÓŁĆ GĘŚLĄ JAŹŃ",
         "ZA\xAF\xD3\xA3\xC6 G\xCA\x8CL\xA5 JA\x8F\xD1"},
        {Encoding::Iso8859_2, "Zażółć gęślą jaźń", "Za\xBF\xF3\xB3\xE6 g\xEA\xB6l\xB1 ja\xBC\xF1"},
        {Encoding::Windows1252, "Blåbær søt €",
         "Bl\xE5"
         "b\xE6r s\xF8t \x80"},
        {Encoding::Windows1250, "plain ASCII\r\n", "plain ASCII\r\n"},
        {Encoding::Windows1250, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FromUtf8(c.utf8, c.encoding), c.bytes) << c.utf8;
        EXPECT_EQ(ToUtf8(c.bytes, c.encoding), c.utf8) << c.utf8;
    }
}

TEST(TextEncoding, WhatDoesNotConvertBecomesAMarkNeverLost) {
    struct Case {
        const char* in;
        const char* out;
    };
    // In the last row the four-byte character gives a single mark, while ą and ę on either side
    // still convert to B9 and EA.
    const Case toCp1250[] = {
        {"søt", "s?t"},        // a letter Windows-1250 lacks
        {"日本 ok", "?? ok"},  // one mark per character, not per byte
        {"a\xFF"
         "b",
         "a?b"},               // a byte that is no UTF-8
        {"a\xC3", "a?"},       // a sequence cut short at the end
        {"\xC0\x80x", "??x"},  // an overlong form: two stray bytes
        {"ą\xF0\x9F\x98\x80ę", "\xB9?\xEA"},
    };
    for (const auto& c : toCp1250) EXPECT_EQ(FromUtf8(c.in, Encoding::Windows1250), c.out) << c.in;

    // Bytes the encodings leave undefined become U+FFFD.
    EXPECT_EQ(ToUtf8("a\x81"
                     "b",
                     Encoding::Windows1250),
              "a\xEF\xBF\xBD"
              "b");
    // One mark for each undefined byte, with no merging of neighbours: five bytes in, fifteen
    // bytes of UTF-8 out.
    std::string fiveMarks;
    for (int i = 0; i < 5; ++i) fiveMarks += "\xEF\xBF\xBD";
    EXPECT_EQ(ToUtf8("\x81\x8D\x8F\x90\x9D", Encoding::Windows1252), fiveMarks);
}

TEST(TextEncoding, EveryDefinedByteRoundTrips) {
    for (const Encoding e : {Encoding::Windows1250, Encoding::Iso8859_2, Encoding::Windows1252}) {
        for (int b = 0; b < 256; ++b) {
            // Built from a count and a value, so byte 0 gives a string of length one and not an
            // empty one.
            const std::string byte(1, static_cast<char>(b));
            const std::string utf8 = ToUtf8(byte, e);
            // The mark does not tell which byte it came from, so such a byte cannot make the way
            // back.
            if (utf8 == "\xEF\xBF\xBD") continue;  // undefined in this encoding
            EXPECT_TRUE(IsValidUtf8(utf8));
            EXPECT_EQ(FromUtf8(utf8, e), byte) << EncodingName(e) << " byte " << b;
        }
    }
}

TEST(TextEncoding, ThreadsConvertAtTheSameTime) {
    std::vector<std::thread> threads;
    // The threads only count mismatches, and the total is read after the joins. Their text has
    // both ę, which converts, and ø, which does not, so each call takes both paths.
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i)
                if (FromUtf8("Zamknięcie søt", Encoding::Windows1250) !=
                    "Zamkni\xEA"
                    "cie s?t")
                    ++wrong;
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(Utf8, SequencesAreCheckedStrictly) {
    struct Case {
        const char* text;
        size_t length;
    };
    const Case cases[] = {
        {"a", 1},
        {"ł", 2},
        {"€", 3},
        {"\xF0\x9F\x98\x80", 4},
        {"\xC0\x80", 0},          // overlong
        {"\xE0\x80\x80", 0},      // overlong
        {"\xED\xA0\x80", 0},      // surrogate
        {"\xF4\x90\x80\x80", 0},  // past U+10FFFF
        {"\x80", 0},              // a continuation byte alone
        {"\xE2\x82", 0},          // cut short
    };
    // A length of 0 means that no valid sequence starts at the offset. By plain bit arithmetic ED
    // A0 80 would give U+D800 and F4 90 80 80 would give U+110000, so the ranges need a check
    // beyond the shape of the bytes.
    for (const auto& c : cases) EXPECT_EQ(Utf8SequenceLength(c.text, 0), c.length) << c.text;
}

TEST(Utf8, CaseFoldingMatchesPolishLettersAndKeepsStrayBytesApart) {
    EXPECT_EQ(CaseFoldKey("DR-CZUŁOŚĆ"), CaseFoldKey("dr-czułość"));
    EXPECT_EQ(CaseFoldKey("Connect Mode"), CaseFoldKey("CONNECT MODE"));
    // Folding removes differences of case only; accents still tell two names apart.
    EXPECT_NE(CaseFoldKey("dr-czulosc"), CaseFoldKey("dr-czułość"));
    // Two different invalid texts must not fold to the same replacement.
    EXPECT_NE(CaseFoldKey("a\xFF"), CaseFoldKey("a\xFE"));
}

TEST(ControlChars, FoundAndEscapedSoNoValueStartsALineOfItsOwn) {
    struct Case {
        std::string text;
        bool control;
        const char* escaped;
    };
    const Case cases[] = {
        {"kamera", false, "kamera"},
        {"Zażółć \\Kamera 1\\", false, "Zażółć \\Kamera 1\\"},
        {"anonymous\r\nDELE victim", true, "anonymous\\r\\nDELE victim"},
        {"a\tb", true, "a\\tb"},
        {std::string("a\0b", 3), true, "a\\x00b"},
        {"bell\x07"
         "del\x7f",
         true, "bell\\x07del\\x7f"},
        {"", false, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HasControlChars(c.text), c.control) << c.escaped;
        EXPECT_EQ(EscapeControlChars(c.text), c.escaped);
        EXPECT_FALSE(HasControlChars(EscapeControlChars(c.text)));
    }
}

}  // namespace
}  // namespace wk
