/*
 * Turns a document into line-based text and back: a [path] line opens a key, and the quoted-name
 * lines after it add values to that key. Both directions rely on the same percent escapes and
 * spell out the same kind words, so a change to one needs its match in the other. Parsing accepts
 * more than formatting writes, such as comments, loose blanks and upper-case hex, and these are
 * gone after the next write. It stops at the first bad line and returns a message with the line's
 * number.
 */
#include "platform/settings/store_format.h"

#include <charconv>
#include <cstdint>
#include <cstring>

#include "platform/text/utf8.h"

namespace wk::store {
namespace {

constexpr char kHex[] = "0123456789abcdef";

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Bytes with the escapes of the notation; delimiter is escaped as well.
std::string Escape(std::string_view bytes, char delimiter) {
    std::string out;
    for (size_t i = 0; i < bytes.size();) {
        // A length above 1 copies the whole sequence unchanged, so accented text stays readable in
        // the file; 0 makes the single byte an escape below.
        const size_t n = Utf8SequenceLength(bytes, i);
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (n > 1) {
            out.append(bytes.substr(i, n));
            i += n;
            continue;
        }
        // '%' is escaped so that every '%' in the file starts an escape, and control bytes so that
        // no value can break its line. "100%" becomes "100%25", and a newline "%0a". A delimiter
        // of 0 means none.
        if (n == 0 || b < 0x20 || b == 0x7F || b == '%' || (delimiter && b == delimiter)) {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        } else {
            out += static_cast<char>(b);
        }
        ++i;
    }
    return out;
}

bool Unescape(std::string_view text, std::string& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // An escape cut off by the end of the text yields -1 and fails. "%41" gives 4 * 16 + 1 =
        // 65, the letter A; the extra step of 2 skips its digits.
        const int hi = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
        const int lo = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return true;
}

const char* KindWord(RegKind k) {
    switch (k) {
        case RegKind::String:
            return "string";
        case RegKind::ExpandString:
            return "expand";
        case RegKind::Integer:
            return "integer";
        case RegKind::Binary:
            return "binary";
    }
    return "string";
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (IsBlank(s.front()) || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Reads a quoted text at the start of s; s is left after the closing quote.
bool TakeQuoted(std::string_view& s, std::string& out) {
    if (s.empty() || s.front() != '"') return false;
    // The next quote always closes the text, since one inside it is written as %22. s moves on
    // only when the whole text was good.
    const size_t close = s.find('"', 1);
    if (close == s.npos) return false;
    if (!Unescape(s.substr(1, close - 1), out)) return false;
    s.remove_prefix(close + 1);
    return true;
}

std::string_view TakeWord(std::string_view& s) {
    s = Trim(s);
    size_t n = 0;
    while (n < s.size() && !IsBlank(s[n]) && s[n] != '#') ++n;
    const auto word = s.substr(0, n);
    s.remove_prefix(n);
    return word;
}

// Nothing but blanks and a comment may follow the data.
bool OnlyComment(std::string_view s) {
    s = Trim(s);
    return s.empty() || s.front() == '#';
}

bool ParseValueLine(std::string_view line, NamedValue& v, std::string& why) {
    if (!TakeQuoted(line, v.name)) return (why = "bad value name"), false;
    if (line.empty() || !IsBlank(line.front()))
        return (why = "no kind after the value name"), false;
    const std::string_view kind = TakeWord(line);
    line = Trim(line);
    if (kind == "string" || kind == "expand") {
        v.value.kind = kind == "string" ? RegKind::String : RegKind::ExpandString;
        if (!TakeQuoted(line, v.value.data)) return (why = "bad quoted text"), false;
    } else if (kind == "integer") {
        v.value.kind = RegKind::Integer;
        const std::string_view num = TakeWord(line);
        const char* end = num.data() + num.size();
        // from_chars reports 2147483648 as out of range and stops early on "12x", so the end check
        // is what refuses trailing characters. A leading '+' is refused too.
        const auto r = std::from_chars(num.data(), end, v.value.integer);
        if (num.empty() || r.ec != std::errc() || r.ptr != end)
            return (why = "bad integer (a signed 32-bit decimal)"), false;
    } else if (kind == "binary") {
        v.value.kind = RegKind::Binary;
        // An empty word is valid here: it is how a Binary value of no bytes is written.
        if (!ParseHexBytes(TakeWord(line), v.value.data)) return (why = "bad hex data"), false;
    } else {
        return (why = "unknown kind \"" + std::string(kind) + "\""), false;
    }
    if (!OnlyComment(line)) return (why = "unexpected text after the data"), false;
    return true;
}

}  // namespace

std::string QuoteBytes(std::string_view bytes) {
    return "\"" + Escape(bytes, '"') + "\"";
}

std::string HexBytes(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

std::string FloatBytes(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    std::string bytes(8, '\0');
    // Shifts put the lowest byte first whatever the machine's byte order, so the file can move
    // between machines. 1.0 is stored as 000000000000f03f.
    for (size_t i = 0; i < 8; ++i) bytes[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
    return bytes;
}

// Needs at least 8 bytes and does not check; callers test the size first. The loop runs from byte
// 7 down to 0, undoing the order of FloatBytes.
double FloatFromBytes(std::string_view bytes) {
    uint64_t bits = 0;
    for (size_t i = 8; i-- > 0;) bits = (bits << 8) | static_cast<unsigned char>(bytes[i]);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

bool ParseHexBytes(std::string_view hex, std::string& out) {
    out.clear();
    if (hex.size() % 2) return false;
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
    }
    return true;
}

std::string FormatKeyLine(const std::string& path) {
    // Quotes need no escape here, and neither does ']': the parser takes the last character of the
    // line as the closing bracket.
    return "[" + Escape(path, 0) + "]";
}

std::string FormatValueLine(const NamedValue& v) {
    std::string line = QuoteBytes(v.name) + " " + KindWord(v.value.kind) + " ";
    switch (v.value.kind) {
        case RegKind::String:
        case RegKind::ExpandString:
            line += QuoteBytes(v.value.data);
            break;
        case RegKind::Integer:
            line += std::to_string(v.value.integer);
            break;
        case RegKind::Binary:
            line += HexBytes(v.value.data);
            // Any 8-byte value gets its reading as a double, whether it was written as a float or
            // not. It is only a comment: parsing takes the hex digits, so 1.0 ends in "f03f  # 1"
            // and editing the 1 has no effect.
            if (v.value.data.size() == 8) {
                char buf[32];
                const auto r = std::to_chars(buf, buf + sizeof buf, FloatFromBytes(v.value.data));
                line += "  # " + std::string(buf, r.ptr);
            }
            break;
    }
    return line;
}

std::string FormatDocument(const Document& doc) {
    std::string out =
        "# Wyrla Kamera settings. Edit with wyrlakamera-reg while the program runs.\n";
    // Every document has a root, so an empty one is not worth a line; an empty store is the header
    // line alone.
    const Key* root = doc.FindKey("\\");
    for (const Key* key : doc.Keys()) {
        // A key without values is written only where no key below it says
        // it exists: the file stays in proportion to what it holds.
        if (key->Values().empty() && (key == root || key->HasSubkeys())) continue;
        out += "\n" + FormatKeyLine(key->Path()) + "\n";
        for (const auto& v : key->Values()) out += FormatValueLine(v) + "\n";
    }
    return out;
}

bool ParseDocument(std::string_view text, Document& out, std::string* error) {
    // Cleared first, then filled as lines are read, so after a failure it holds the part before
    // the bad line.
    out = Document();
    Key* key = nullptr;
    size_t lineNo = 0;
    std::string why;
    while (!text.empty()) {
        ++lineNo;
        const size_t nl = text.find('\n');
        const std::string_view line = Trim(text.substr(0, nl));
        text.remove_prefix(nl == text.npos ? text.size() : nl + 1);
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        if (line.front() == '[') {
            std::string path;
            // The ']' test must come first: it turns away a lone "[", for which size() - 2 would
            // wrap.
            if (line.back() != ']' || !Unescape(line.substr(1, line.size() - 2), path) ||
                path.empty() || path.front() != '\\') {
                why = "bad key line (a path in [ ] that begins with \\)";
                break;
            }
            // A path met again reopens the same key, so its values are merged and a name repeated
            // across the two sections is still caught as a duplicate. The pointer stays valid
            // while later keys are added.
            key = &out.CreateKey(path);
            continue;
        }
        NamedValue v;
        if (line.front() != '"') {
            why = "neither a [key] nor a \"value\" line";
            break;
        }
        if (!key) {
            why = "a value before the first key";
            break;
        }
        if (!ParseValueLine(line, v, why)) break;
        // Copied because v is moved from before the message needs the name.
        const std::string name = v.name;
        if (!key->Add(std::move(v))) {
            why = "value \"" + name + "\" twice in " + key->Path();
            break;
        }
    }
    // An empty why is the only sign of success, so each break above has to set it first. lineNo
    // counts blank and comment lines as well, to match what an editor shows.
    if (why.empty()) return true;
    if (error) *error = "line " + std::to_string(lineNo) + ": " + why;
    return false;
}

}  // namespace wk::store
