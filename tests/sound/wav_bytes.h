#pragma once
// WAV files made byte by byte, so each test controls every header field.
#include <cstdint>
#include <string>
#include <vector>

namespace wk::test {

struct WavSpec {
    uint16_t tag = 1;  // 1 PCM
    uint16_t channels = 1;
    uint32_t rate = 22050;
    uint16_t bits = 16;
    bool extensible = false;       // fmt as WAVE_FORMAT_EXTENSIBLE with `tag` as sub-format
    std::string data;              // the data chunk's bytes
    int64_t dataSizeField = -1;    // the size written in the data header; -1: data.size()
    std::string chunksBeforeData;  // whole extra chunks, laid between fmt and data
    bool withFmt = true;
    bool withData = true;
};

inline void PutLe(std::string& s, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

inline std::string Chunk(const std::string& id, const std::string& body) {
    std::string c = id;
    PutLe(c, static_cast<uint32_t>(body.size()), 4);
    c += body;
    if (body.size() & 1) c.push_back('\0');
    return c;
}

inline std::string MakeWav(const WavSpec& w) {
    std::string fmt;
    PutLe(fmt, w.extensible ? 0xFFFE : w.tag, 2);
    PutLe(fmt, w.channels, 2);
    PutLe(fmt, w.rate, 4);
    const uint32_t align = w.channels * w.bits / 8u;
    PutLe(fmt, w.rate * align, 4);
    PutLe(fmt, align, 2);
    PutLe(fmt, w.bits, 2);
    if (w.extensible) {
        PutLe(fmt, 22, 2);                         // extension size
        PutLe(fmt, w.bits, 2);                     // valid bits
        PutLe(fmt, w.channels == 2 ? 3u : 4u, 4);  // channel mask
        PutLe(fmt, w.tag, 2);                      // sub-format GUID: tag, then the fixed tail
        fmt += std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    }
    std::string body = "WAVE";
    if (w.withFmt) body += Chunk("fmt ", fmt);
    body += w.chunksBeforeData;
    if (w.withData) {
        body += "data";
        PutLe(body, static_cast<uint32_t>(w.dataSizeField < 0 ? w.data.size() : w.dataSizeField),
              4);
        body += w.data;
    }
    std::string file = "RIFF";
    PutLe(file, static_cast<uint32_t>(body.size()), 4);
    return file + body;
}

// Little-endian 16-bit samples as data bytes.
inline std::string Samples16(const std::vector<int16_t>& v) {
    std::string s;
    for (int16_t x : v) PutLe(s, static_cast<uint16_t>(x), 2);
    return s;
}

}  // namespace wk::test
