/*
 * Turns a finished clip into values that tests can compare, along two independent paths.
 * ReadAviLayout loads the bytes, steps through the top-level RIFF chunks and lets WalkList descend
 * into their lists, collecting fields in one AviLayout. ProbeStream and DecodeBgr24 instead ask
 * external programs how a real reader sees the clip, so tests check HaveFfmpeg before calling
 * them. Damage does not throw in the byte readers: reads out of range give zero or an empty
 * string, and the expectations fail on those.
 */
#pragma once
// Reading back what the writers produced: a small RIFF walker for the exact
// bytes (headers, idx1 flags, segments) and helpers around ffprobe / ffmpeg.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace wk::test {

// Past the end the result is 0, so a truncated file leads to a failed comparison and not to a read
// outside the buffer. The copy works at unaligned offsets and takes the host to be little-endian,
// like the file.
inline uint32_t Le32(const std::string& b, size_t at) {
    uint32_t v = 0;
    if (at + 4 <= b.size()) std::memcpy(&v, b.data() + at, 4);
    return v;
}
inline uint16_t Le16(const std::string& b, size_t at) {
    uint16_t v = 0;
    if (at + 2 <= b.size()) std::memcpy(&v, b.data() + at, 2);
    return v;
}
inline std::string Fcc(const std::string& b, size_t at) {
    return at + 4 <= b.size() ? b.substr(at, 4) : "";
}

// The fields stand in the order of a 16-byte idx1 record, which WalkList relies on when it fills
// them by position.
struct Idx1Entry {
    std::string id;
    uint32_t flags;
    uint32_t offset;
    uint32_t size;
};

// What a file holds, read from its bytes alone.
struct AviLayout {
    // True only when the first RIFF chunk is of type "AVI " and the chunk sizes lead exactly to
    // the end of the file.
    bool valid = false;
    std::vector<std::string> riffTypes;  // "AVI ", "AVIX", ...
    uint32_t avihFlags = 0, avihTotalFrames = 0, avihStreams = 0, avihWidth = 0, avihHeight = 0;
    std::string strhType, strhHandler;
    uint32_t strhScale = 0, strhRate = 0, strhLength = 0;
    std::string strf;  // the stream format bytes
    bool hasIndx = false;
    uint32_t indxEntries = 0;
    uint32_t dmlhFrames = 0;
    std::vector<Idx1Entry> idx1;
    uint32_t moviChunks = 0;       // sample chunks (##db / ##dc) in every movi list
    uint32_t standardIndexes = 0;  // ix## chunks
};

// Handles the chunks between from and to and calls itself for nested lists, passing the list type
// down as parent. The parent is what tells sample chunks in a movi list from unknown chunks
// elsewhere, which are skipped.
inline void WalkList(const std::string& b, size_t from, size_t to, AviLayout& out,
                     const std::string& parent) {
    size_t p = from;
    while (p + 8 <= to) {
        const std::string id = Fcc(b, p);
        const uint32_t size = Le32(b, p + 4);
        const size_t data = p + 8;
        // A size reaching beyond the file ends the walk of this list, so fields collected so far
        // are kept.
        if (data + size > b.size()) break;
        if (id == "LIST") {
            // A list's data begins with its four-byte type, so its chunks start at data + 4.
            WalkList(b, data + 4, data + size, out, Fcc(b, data));
        } else if (id == "avih") {
            out.avihFlags = Le32(b, data + 12);
            out.avihTotalFrames = Le32(b, data + 16);
            out.avihStreams = Le32(b, data + 24);
            out.avihWidth = Le32(b, data + 32);
            out.avihHeight = Le32(b, data + 36);
        } else if (id == "strh" && out.strhType.empty()) {
            out.strhType = Fcc(b, data);
            out.strhHandler = Fcc(b, data + 4);
            out.strhScale = Le32(b, data + 20);
            out.strhRate = Le32(b, data + 24);
            out.strhLength = Le32(b, data + 32);
        } else if (id == "strf" && out.strf.empty()) {
            out.strf = b.substr(data, size);
        } else if (id == "indx") {
            out.hasIndx = true;
            out.indxEntries = Le32(b, data + 4);
        } else if (id == "dmlh") {
            out.dmlhFrames = Le32(b, data);
        } else if (id == "idx1") {
            // An incomplete record at the end is ignored.
            for (size_t e = data; e + 16 <= data + size; e += 16)
                out.idx1.push_back({Fcc(b, e), Le32(b, e + 4), Le32(b, e + 8), Le32(b, e + 12)});
        } else if (parent == "movi") {
            // Samples are counted whatever their size, so the empty chunks standing for gaps are
            // included.
            if (id.compare(0, 2, "ix") == 0)
                ++out.standardIndexes;
            else
                ++out.moviChunks;
        }
        // Chunks start on even offsets: with 3 data bytes the next header is 8 + 3 + 1 = 12 bytes
        // on. The stored size leaves out the pad byte.
        p = data + size + (size & 1u);
    }
}

// Reads the whole file; fine for the small clips of the normal tests.
inline AviLayout ReadAviLayout(const std::filesystem::path& file) {
    AviLayout out;
    const std::string b = ReadFileBytes(file);
    size_t p = 0;
    while (p + 12 <= b.size() && Fcc(b, p) == "RIFF") {
        const uint32_t size = Le32(b, p + 4);
        out.riffTypes.push_back(Fcc(b, p + 8));
        WalkList(b, p + 12, std::min(b.size(), p + 8 + size), out, "RIFF");
        p += 8 + size + (size & 1u);
    }
    // Bytes left over at the end, or a last chunk whose size goes beyond the file, make p differ
    // from the file size.
    out.valid = !out.riffTypes.empty() && out.riffTypes[0] == "AVI " && p == b.size();
    return out;
}

inline bool HaveFfmpeg() {
    return HaveProgram("ffmpeg") && HaveProgram("ffprobe");
}

inline std::string Quote(const std::filesystem::path& p) {
    return "'" + p.string() + "'";
}

// ffprobe's key=value view of the first video stream (with counted frames).
inline std::map<std::string, std::string> ProbeStream(const std::filesystem::path& file) {
    std::map<std::string, std::string> m;
    int rc = 0;
    // Counting frames makes ffprobe decode the stream, so nb_read_frames is what could be read and
    // not what the header claims.
    const std::string text = RunCommand(
        "ffprobe -v error -count_frames -select_streams v:0 -show_streams -of "
        "default=noprint_wrappers=1 " +
            Quote(file) + " 2>&1",
        &rc);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        const size_t eq = line.find('=');
        // Splits at the first '=', so a value may contain the sign itself.
        if (eq != std::string::npos) m[line.substr(0, eq)] = line.substr(eq + 1);
        start = end + 1;
    }
    // The "error" key exists only after a non-zero exit, so tests check for its absence.
    if (rc != 0) m["error"] = text;
    return m;
}

// Decodes every frame to raw bgr24, top-down rows; "" when ffmpeg failed or
// printed any error.
inline std::string DecodeBgr24(const std::filesystem::path& file, std::string* errors = nullptr) {
    const std::filesystem::path raw = file.string() + ".decoded.bgr";
    int rc = 0;
    const std::string err = RunCommand("ffmpeg -nostdin -v error -y -i " + Quote(file) +
                                           " -f rawvideo -pix_fmt bgr24 " + Quote(raw) + " 2>&1",
                                       &rc);
    if (errors) *errors = err;
    // Standard error is merged into the captured text and -v error hides the usual chatter, so any
    // text at all counts as a failure, even with exit code 0.
    if (rc != 0 || !err.empty()) return "";
    return ReadFileBytes(raw);
}

}  // namespace wk::test
