/*
 * Works out camera cells, web addresses and picture names. A picture name is parsed from left to
 * right: TakeNumber cuts one number at a time off the front of a view, the remainder is checked as
 * text, and then sizes and quality are clamped. The overloads with output references unpack the
 * same results and return a code. MakeHttpUrl differs in using shared state: the global port
 * settings and the source set by SetLocalIpSource.
 */
#include "app/core/names.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <mutex>

#include "app/core/globals.h"

namespace wk {

// Lays cameras out in a square grid of 1 to 4 columns; a count outside 2 to 16 gives one cell. For
// 800 by 600 and camera 5 of 6 there are 3 columns, so the cell is 266 by 200 at left 266, top
// 200. Division rounds down, leaving 2 pixels unused at the right.
CameraCell CalcCameraCell(int clientWidth, int clientHeight, int camera, int cameraCount) {
    int columns = 1;
    if (cameraCount >= 2 && cameraCount <= 4)
        columns = 2;
    else if (cameraCount >= 5 && cameraCount <= 9)
        columns = 3;
    else if (cameraCount >= 10 && cameraCount <= 16)
        columns = 4;

    int column = 0, row = 0;  // 0-based here
    // A camera number outside the grid keeps column and row 0 and so shares the first cell.
    if (camera >= 1 && camera <= columns * columns) {
        column = (camera - 1) % columns;
        row = (camera - 1) / columns;
    }
    CameraCell c;
    c.width = clientWidth / columns;
    c.height = clientHeight / columns;
    c.left = column * c.width;
    c.top = row * c.height;
    return c;
}

int CalcCameraCell(int clientWidth, int clientHeight, int camera, int cameraCount, int& left,
                   int& top, int& width, int& height) {
    const CameraCell c = CalcCameraCell(clientWidth, clientHeight, camera, cameraCount);
    left = c.left;
    top = c.top;
    width = c.width;
    height = c.height;
    return 0;
}

int NormalizeUrlPath(std::string& path) {
    // This step also makes the path non-empty, which back() below relies on. "users" becomes
    // "/users/", and an empty path becomes a single "/".
    if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
    if (path.back() != '/') path.push_back('/');
    return 0;
}

namespace {

std::mutex& LocalIpMutex() {
    // Created on first use, so a source can be set even from another file's static initialisation.
    static std::mutex m;
    return m;
}

LocalIpSource& LocalIpSourceSlot() {
    static LocalIpSource source;
    return source;
}

}  // namespace

void SetLocalIpSource(LocalIpSource source) {
    std::lock_guard lock(LocalIpMutex());
    LocalIpSourceSlot() = std::move(source);
}

std::string MakeHttpUrl() {
    if (CfgPortForward)
        return "http://" + CfgExternalIP + ":" + std::to_string(CfgExternalPort) + "/";
    LocalIpSource source;
    {
        // The source is copied under the lock and run after it, so a slow one does not block
        // SetLocalIpSource. With no source set, the loopback address is used.
        std::lock_guard lock(LocalIpMutex());
        source = LocalIpSourceSlot();
    }
    const std::string ip = source ? source() : std::string("127.0.0.1");
    return "http://" + ip + ":" + std::to_string(CfgHttpPort) + "/";
}

namespace {

// A whole field of ASCII digits that fits in an int.
bool ReadNumber(std::string_view field, int& value) {
    if (field.empty()) return false;
    // Checked first because from_chars would accept a leading minus. Leading zeros pass, so "007"
    // reads as 7; a number too large for int fails in the conversion below.
    if (!std::all_of(field.begin(), field.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
        return false;
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
    return ec == std::errc() && end == field.data() + field.size();
}

// Takes the text before the first `sep` from `rest` as a number.
bool TakeNumber(std::string_view& rest, char sep, int& value) {
    // From "2x320x240x80.jpg" the separator 'x' yields 2 and leaves "320x240x80.jpg". On failure
    // rest is unchanged.
    const size_t at = rest.find(sep);
    if (at == std::string_view::npos || !ReadNumber(rest.substr(0, at), value)) return false;
    rest.remove_prefix(at + 1);
    return true;
}

void ClampPicture(int& width, int& height, int& quality) {
    width = std::clamp(width, kPictureWidthMin, kPictureWidthMax);
    height = std::clamp(height, kPictureHeightMin, kPictureHeightMax);
    quality = std::clamp(quality, kPictureQualityMin, kPictureQualityMax);
}

bool IsPictureFormat(std::string_view s) {
    return s == "jpg" || s == "gif" || s == "wbmp";
}

}  // namespace

std::optional<PictureName> ParsePictureName(std::string_view name) {
    PictureName p;
    std::string_view rest = name;
    if (!TakeNumber(rest, 'x', p.camera) || !TakeNumber(rest, 'x', p.width) ||
        !TakeNumber(rest, 'x', p.height) || !TakeNumber(rest, '.', p.quality))
        return std::nullopt;
    // A camera outside 1 to 4 is refused, whereas sizes and quality are pulled into range. The
    // remainder must be the format exactly, so "jpg.bak" or "JPG" fails.
    if (p.camera < 1 || p.camera > 4 || !IsPictureFormat(rest)) return std::nullopt;
    p.extension = rest;
    ClampPicture(p.width, p.height, p.quality);
    return p;
}

std::optional<PictureSettingsName> ParsePictureNameExt(std::string_view name) {
    PictureSettingsName p;
    std::string_view rest = name;
    // All four numbers end in 'x' here because the format follows them: "320x240x80x5xjpg.wml"
    // leaves "jpg.wml", which is split at its first dot.
    if (!TakeNumber(rest, 'x', p.width) || !TakeNumber(rest, 'x', p.height) ||
        !TakeNumber(rest, 'x', p.quality) || !TakeNumber(rest, 'x', p.refresh))
        return std::nullopt;
    // The name is a page name the web server may turn into a file or a
    // template lookup: only the phone page's own extension passes.
    const size_t dot = rest.find('.');
    if (dot == std::string_view::npos || !IsPictureFormat(rest.substr(0, dot)) ||
        rest.substr(dot + 1) != "wml")
        return std::nullopt;
    p.format = rest.substr(0, dot);
    p.extension = rest.substr(dot + 1);
    ClampPicture(p.width, p.height, p.quality);
    p.refresh = std::clamp(p.refresh, kPictureRefreshMin, kPictureRefreshMax);
    return p;
}

int ParsePictureName(std::string_view name, int& camera, int& width, int& height, int& quality,
                     std::string& extension) {
    auto p = ParsePictureName(name);
    // Returns before any assignment, so a rejected name leaves the caller's variables as they
    // were.
    if (!p) return -1;
    camera = p->camera;
    width = p->width;
    height = p->height;
    quality = p->quality;
    extension = std::move(p->extension);
    return 0;
}

int ParsePictureNameExt(std::string_view name, int& width, int& height, int& quality, int& refresh,
                        std::string& format, std::string& extension) {
    auto p = ParsePictureNameExt(name);
    if (!p) return -1;
    width = p->width;
    height = p->height;
    quality = p->quality;
    refresh = p->refresh;
    format = std::move(p->format);
    extension = std::move(p->extension);
    return 0;
}

// The inverse of ParsePictureName for values within its ranges. Nothing is clamped here, so a
// value outside them comes back changed when the name is parsed.
std::string MakePictureName(const PictureName& p) {
    return std::to_string(p.camera) + "x" + std::to_string(p.width) + "x" +
           std::to_string(p.height) + "x" + std::to_string(p.quality) + "." + p.extension;
}

std::string MakePictureNameExt(const PictureSettingsName& p) {
    std::string s = std::to_string(p.width) + "x" + std::to_string(p.height) + "x" +
                    std::to_string(p.quality) + "x" + std::to_string(p.refresh) + "x" + p.format;
    return s + "." + p.extension;
}

int ReplaceAllText(std::string_view pattern, std::string_view replacement, std::string& text) {
    if (pattern.empty()) return 0;
    try {
        // Works on a copy, so an exception leaves text unchanged, and a pattern that views into
        // text stays valid during the search.
        std::string work = text;
        // Replaces at most 11 occurrences, searching from the start each time, so inserted text
        // can match again. The limit ends such a case: replacing "a" by "aa" in "a" stops at 12
        // letters.
        for (int pass = 0; pass < 11; ++pass) {
            const size_t at = work.find(pattern);
            if (at == std::string::npos) break;
            work.replace(at, pattern.size(), replacement);
        }
        text.swap(work);
    } catch (const std::exception&) {
        return -1;
    }
    return 0;
}

}  // namespace wk
