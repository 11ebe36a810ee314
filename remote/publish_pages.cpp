#include "remote/publish_pages.h"

#include <array>
#include <charconv>
#include <cmath>
#include <filesystem>

#include "app/core/globals.h"
#include "app/core/names.h"
#include "platform/system/files.h"

namespace wk {
namespace {

void ReplaceFirst(std::string& line, std::string_view pattern, std::string_view with) {
    const size_t at = line.find(pattern);
    if (at != std::string::npos) line.replace(at, pattern.size(), with);
}

// English pages say Camera; Norwegian ones stay as the templates are.
void English(std::string& line, bool all) {
    if (LangIndex != 1) return;
    // The HTML pages change every hit in a line, the phone pages just the first. Case matters, so
    // both spellings need a call of their own.
    if (all) {
        ReplaceAllText("Kamera", "Camera", line);
        ReplaceAllText("kamera", "camera", line);
        ReplaceAllText("Wyrla", "Wyrl", line);
    } else {
        ReplaceFirst(line, "Kamera", "Camera");
        ReplaceFirst(line, "kamera", "camera");
        ReplaceFirst(line, "Wyrla", "Wyrl");
    }
}

std::string Join(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    return text;
}

int Save(const std::string& folder, const std::string& name, const std::string& text) {
    try {
        std::error_code ec;
        // An error here is not tested; if the folder is missing, the write that follows fails and
        // gives -1.
        std::filesystem::create_directories(folder, ec);
        return ReplaceFileAtomically(std::filesystem::path(folder) / name, text, 0644, nullptr,
                                     FileSync::None)
                   ? 0
                   : -1;
    } catch (...) {
        return -1;
    }
}

void DropPicturesOf(std::vector<std::string>& lines, const std::array<bool, 4>& shown);

std::string HtmlText(const std::vector<std::string>& memo, double intervalMs,
                     const std::vector<std::pair<const char*, std::string>>& numbers,
                     const std::array<bool, 4>& shown) {
    std::vector<std::string> lines = memo;
    const std::string refresh = RefreshSeconds(intervalMs);
    for (std::string& line : lines) {
        ReplaceFirst(line, "???", refresh);
        for (const auto& [marker, value] : numbers) ReplaceAllText(marker, value, line);
        English(line, true);
    }
    // Comes last because DropPicturesOf looks for finished names such as obraz2.jpg and takes over
    // the caption as already translated.
    DropPicturesOf(lines, shown);
    return Join(lines);
}

// A camera outside the layout makes no pictures: its picture element gives
// way to its caption, so the page links only to what is uploaded.
void DropPicturesOf(std::vector<std::string>& lines, const std::array<bool, 4>& shown) {
    for (std::string& line : lines)
        for (int n = 1; n <= 4; ++n) {
            if (shown[static_cast<size_t>(n - 1)]) continue;
            if (line.find("src=\"obraz" + std::to_string(n) + ".jpg\"") == std::string::npos)
                continue;
            const size_t img = line.find("<img");
            const size_t end = img == std::string::npos ? img : line.find('>', img);
            if (end == std::string::npos) continue;
            const size_t alt = line.find("alt=\"", img);
            // npos is larger than end, so a missing alt, or one beyond this tag, leaves the
            // caption empty. The 5 skips the attribute name, the equals sign and the opening
            // quote.
            const size_t altEnd = alt < end ? line.find('"', alt + 5) : std::string::npos;
            const std::string caption =
                altEnd < end ? line.substr(alt + 5, altEnd - alt - 5) : std::string();
            // For camera 2, the whole img tag with the alt text "Kamera 2" becomes the plain words
            // Kamera 2; the link around it stays.
            line.replace(img, end + 1 - img, caption);
        }
}

}  // namespace

std::string RefreshSeconds(double intervalMs) {
    char buf[64];
    // Fifteen significant digits fit well within 64 characters, so the error code is not tested.
    const auto r =
        std::to_chars(buf, buf + sizeof buf, intervalMs / 1000.0, std::chars_format::general, 15);
    return std::string(buf, r.ptr);
}

std::string WapPictureExtension(int format) {
    switch (format) {
        case 0:
            return "wbmp";
        case 1:
            return "gif";
        case 2:
            return "jpg";
        default:
            return "";
    }
}

std::string ObrazX4HtmlText(double intervalMs, const std::array<bool, 4>& shown) {
    return HtmlText(MemoHTMLobraz_x4(), intervalMs,
                    {{"xxx", "1"}, {"yyy", "2"}, {"vvv", "3"}, {"!!!", "4"}}, shown);
}

std::string ObrazHtmlText(int n, double intervalMs, bool shown) {
    std::array<bool, 4> all{true, true, true, true};
    // Only camera n's own flag can matter, as the page names no other picture; n outside 1 to 4
    // leaves all flags true.
    if (n >= 1 && n <= 4) all[static_cast<size_t>(n - 1)] = shown;
    return HtmlText(MemoHTMLobraz(), intervalMs, {{"xxx", std::to_string(n)}}, all);
}

std::string MenuWmlText(int format, const CardSuffixes& cardSuffix) {
    std::vector<std::string> lines;
    size_t card = 0;
    for (std::string line : MemoWMLindex()) {
        if (line.find("xxx") != std::string::npos) {
            // Each link names the card file as it was published; a card that
            // is not published gets no link.
            const std::optional<std::string> suffix =
                card < cardSuffix.size() ? cardSuffix[card]
                                         : std::optional<std::string>(format == 0 ? "_bw" : "");
            ++card;
            if (!suffix) continue;
            ReplaceFirst(line, "xxx", *suffix);
        }
        English(line, false);
        lines.push_back(std::move(line));
    }
    return Join(lines);
}

std::string ObrazWmlText(int format, int n, double intervalMs, const std::string& menuName) {
    std::vector<std::string> lines = MemoWMLobraz();
    const std::string number = std::to_string(n);
    // WML timers count tenths of a second: 2550 ms gives 25.5, cut to 25.
    const double tenths = std::trunc(intervalMs / 100.0);
    const std::string timer = std::to_string(static_cast<long long>(tenths));
    const std::string ext = WapPictureExtension(format);
    for (std::string& line : lines) {
        ReplaceFirst(line, "???", timer);
        // One replacement is enough because a template line holds each marker at most once; for
        // camera 2 in format 1, obrazxxx.yyy becomes obraz2.gif.
        ReplaceFirst(line, "xxx", number);
        ReplaceFirst(line, "vvv", number);
        if (!ext.empty()) ReplaceFirst(line, "yyy", ext);
        ReplaceFirst(line, "zzz", menuName);
        English(line, false);
    }
    return Join(lines);
}

int BuildObrazX4Html(std::string& fileName, double intervalMs, const std::array<bool, 4>& shown) {
    // Set before saving, so the name is there even when -1 comes back.
    fileName = "obraz_x4.html";
    return Save(WwwDir, fileName, ObrazX4HtmlText(intervalMs, shown));
}

int BuildObrazHtml(int n, std::string& fileName, double intervalMs, bool shown) {
    fileName = "obraz" + std::to_string(n) + ".html";
    return Save(WwwDir, fileName, ObrazHtmlText(n, intervalMs, shown));
}

int BuildMenuWml(int format, std::string& fileName, const CardSuffixes& cardSuffix) {
    fileName = format == 0 ? "menu_bw.wml" : "menu.wml";
    return Save(WapDir, fileName, MenuWmlText(format, cardSuffix));
}

int BuildObrazWml(int format, int n, std::string& fileName, double intervalMs,
                  const std::string& menuName) {
    fileName = "obraz" + std::to_string(n) + (format == 0 ? "_bw.wml" : ".wml");
    return Save(WapDir, fileName, ObrazWmlText(format, n, intervalMs, menuName));
}

}  // namespace wk
