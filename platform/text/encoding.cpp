#include "platform/text/encoding.h"

#include <cerrno>
#include <map>
#include <memory>
#include <stdexcept>
#include <utility>

#include "platform/text/utf8.h"

namespace wk {
namespace {

bool IsAscii(std::string_view s) {
    for (const char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Descriptors are not thread-safe; each thread keeps its own, opened once.
const Iconv& Converter(const char* to, const char* from) {
    thread_local std::map<std::pair<std::string, std::string>, std::unique_ptr<Iconv>> cache;
    auto& slot = cache[{to, from}];
    if (!slot) slot = std::make_unique<Iconv>(to, from);
    slot->Reset();
    return *slot;
}

// Converts as much as iconv takes; returns false at an input it refuses
// (the position is left at the offending input).
bool Run(const Iconv& cd, const char*& in, size_t& inLeft, std::string& out) {
    char buf[1024];
    while (inLeft > 0) {
        char* o = buf;
        size_t oLeft = sizeof buf;
        const size_t r = iconv(cd.get(), const_cast<char**>(&in), &inLeft, &o, &oLeft);
        out.append(buf, static_cast<size_t>(o - buf));
        if (r == static_cast<size_t>(-1) && errno != E2BIG) return false;
    }
    return true;
}

}  // namespace

Iconv::Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
}

Iconv::~Iconv() {
    iconv_close(cd_);
}

void Iconv::Reset() const {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
}

const char* EncodingName(Encoding e) {
    switch (e) {
        case Encoding::Windows1250:
            return "WINDOWS-1250";
        case Encoding::Iso8859_2:
            return "ISO-8859-2";
        case Encoding::Windows1252:
            return "WINDOWS-1252";
    }
    return "WINDOWS-1250";
}

std::string FromUtf8(std::string_view utf8, Encoding to) {
    if (IsAscii(utf8)) return std::string(utf8);  // the common case, same bytes in every encoding
    const Iconv& cd = Converter(EncodingName(to), "UTF-8");
    std::string out;
    out.reserve(utf8.size());
    const char* in = utf8.data();
    size_t left = utf8.size();
    while (!Run(cd, in, left, out)) {
        // A character the encoding lacks, or bytes that are no UTF-8: one "?"
        // for the whole character, one per stray byte.
        const size_t pos = utf8.size() - left;
        const size_t n = Utf8SequenceLength(utf8, pos);
        const size_t skip = n ? n : 1;
        out += '?';
        in += skip;
        left -= skip;
        cd.Reset();
    }
    return out;
}

std::string ToUtf8(std::string_view bytes, Encoding from) {
    if (IsAscii(bytes)) return std::string(bytes);
    const Iconv& cd = Converter("UTF-8", EncodingName(from));
    std::string out;
    out.reserve(bytes.size() * 2);
    const char* in = bytes.data();
    size_t left = bytes.size();
    while (!Run(cd, in, left, out)) {
        out += "\xEF\xBF\xBD";  // U+FFFD for a byte the encoding leaves undefined
        ++in;
        --left;
        cd.Reset();
    }
    return out;
}

}  // namespace wk
