// The page builders of the direct connection and the phones' settings file.
#include "remote/pages.h"

#include <QFile>
#include <mutex>

#include "app/core/globals.h"
#include "app/core/names.h"
#include "app/core/texts.h"
#include "platform/system/files.h"

namespace wk {
namespace {

// The same five values as the setvar defaults that BuildLoginOkWml looks for in its template.
constexpr const char* kDefaultWapSettings = "100x100x50x5xwbmp";
constexpr const char* kMarker = "Copyright";

// Held from the write to the read of BuildLoginOkWml, so the deck shows the
// settings it has just stored.
std::mutex g_cookieLock;

// Cuts a resource into lines without their endings: "a\r\nb\n" gives a and b, with no empty line
// at the end. A resource that cannot be opened gives no lines, which Build turns into an empty
// page and the request handler into a 500.
std::vector<std::string> Lines(const char* resource) {
    QFile file(resource);
    std::vector<std::string> lines;
    if (!file.open(QIODevice::ReadOnly)) return lines;
    const QByteArray bytes = file.readAll();
    std::string text(bytes.constData(), static_cast<size_t>(bytes.size()));
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

std::string Row(int row) {
    return LangTextBytes(row, LangIndex);
}

// Replacements of one line in order; false when one failed.
bool Replace(std::string& line, std::initializer_list<std::pair<std::string, std::string>> pairs) {
    for (const auto& [pattern, text] : pairs)
        if (ReplaceAllText(pattern, text, line) != 0) return false;
    return true;
}

bool ForeignLanguage() {
    // With any other index the page builders leave out their translation step and the template's
    // own words stay.
    return LangIndex == 1 || LangIndex == 2;
}

// The lines joined, each followed by one blank.
template <class Edit>
std::string Build(const std::vector<std::string>& memo, bool markerRule, Edit edit) {
    if (memo.empty()) return {};
    std::string page;
    for (std::string line : memo) {
        // With markerRule on, a line containing the marker is copied unedited. A failed edit on
        // any other line drops the whole page, so no half-translated page goes out.
        if (!(markerRule && line.find(kMarker) != std::string::npos) && !edit(line)) return {};
        page += line;
        page += ' ';
    }
    return page;
}

std::string CookieFile() {
    return WapDir + "Cookie.wk";
}

bool CookieExists() {
    std::error_code ec;
    return std::filesystem::exists(CookieFile(), ec);
}

int WriteCookieLine(const std::string& line) {
    return ReplaceFileAtomically(CookieFile(), line + "\r\n", 0644, nullptr, FileSync::None) ? 0
                                                                                             : -1;
}

int ReadCookieLine(std::string& line) {
    std::string bytes;
    if (ReadWholeFile(CookieFile(), bytes) != 0) return -1;
    const size_t end = bytes.find('\n');
    // Only the first line counts. Without a line break the search gives npos and the whole file is
    // taken.
    line = bytes.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return 0;
}

// The stored settings, parsed; the lock is held by the caller.
std::optional<PictureSettingsName> StoredSettings() {
    // A missing file is created with the defaults, so even a mere reader may write here and needs
    // the lock.
    if (!CookieExists() && WriteCookieLine(kDefaultWapSettings) != 0) return std::nullopt;
    std::string line;
    if (ReadCookieLine(line) != 0) return std::nullopt;
    // The stored line is a settings name without its extension; putting .wml back lets the parser
    // for requested names check it too.
    return ParsePictureNameExt(line + ".wml");
}

}  // namespace

const TForm_HTML_WML& Form_HTML_WML() {
    // Built once on first use, even when several connection threads arrive together, and only read
    // afterwards.
    static const TForm_HTML_WML form = [] {
        TForm_HTML_WML f;
        f.MemoLogin_OK_html = Lines(":/pages/login_ok.html");
        f.MemoKam1_html = Lines(":/pages/kam1.html");
        f.MemoLogin_OK_wml = Lines(":/pages/login_ok.wml");
        f.MemoKam1_wml = Lines(":/pages/kam1.wml");
        return f;
    }();
    return form;
}

std::string BuildLoginOkHtml() {
    return Build(Form_HTML_WML().MemoLogin_OK_html, true, [](std::string& line) {
        if (!ForeignLanguage()) return true;
        // The order matters: "Wyrla Kamera" goes before "Kamera", which would otherwise change the
        // second half of the longer text. The escapes are ISO-8859-2 bytes and must match the
        // template byte for byte.
        if (!Replace(line, {{"ISO-8859-2", "ISO-8859-1"},
                            {"Wyrla Kamera", Row(0)},
                            {"Kamera", Row(49)},
                            {"Niepoprawne dane! Tylko cyfry s\xB1 akceptowane!", Row(194)},
                            {"Rozmiar", Row(195)},
                            {"piksli", Row(196)},
                            {"Jako\xB6\xE6", Row(197)},
                            {" Klatka co :", Row(198)},
                            {"sek.", Row(199)}}))
            return false;
        if (LangIndex == 1) return Replace(line, {{"250", "270"}});
        // 230 becomes 250 last; done before the first pair, it would be changed again and end as
        // 280.
        return Replace(line, {{"250", "280"}, {"150", "170"}, {"230", "250"}});
    });
}

std::string BuildKamHtml(int camera) {
    if (camera < 1 || camera > 4) return {};
    const std::string n = std::to_string(camera);
    return Build(Form_HTML_WML().MemoKam1_html, true, [&](std::string& line) {
        // The page of camera 1 serves all four: for camera 3, "1x" becomes "3x". These
        // replacements run in every language, since the number must change even where the words
        // stay.
        if (!Replace(line, {{"1x", n + "x"},
                            {"kamera 1", Row(200) + " " + n},
                            {"Kamera 1", Row(49) + " " + n}}))
            return false;
        if (!ForeignLanguage()) return true;
        return Replace(line, {{"ISO-8859-2", "ISO-8859-1"}, {"Wyrla Kamera", Row(0)}});
    });
}

std::string BuildLoginOkWml(const std::string& settings) {
    std::optional<PictureSettingsName> s;
    {
        std::lock_guard lock(g_cookieLock);
        if (!CookieExists() && WriteCookieLine(kDefaultWapSettings) != 0) return {};
        // The name login_ok shows the stored settings; any other name is stored as the new ones.
        // There is one file for all phones, so the last writer wins.
        if (settings != "login_ok" && WriteCookieLine(settings) != 0) return {};
        s = StoredSettings();
    }
    if (!s) return {};
    const auto setvar = [](const char* name, const std::string& value) {
        return std::string("<setvar name=\"") + name + "\" value=\"" + value + "\"/>";
    };
    return Build(Form_HTML_WML().MemoLogin_OK_wml, true, [&](std::string& line) {
        // The whole tag is matched, not the bare number, because x and y both default to 100 and
        // must get different values.
        if (!Replace(line, {{setvar("x", "100"), setvar("x", std::to_string(s->width))},
                            {setvar("y", "100"), setvar("y", std::to_string(s->height))},
                            {setvar("q", "50"), setvar("q", std::to_string(s->quality))},
                            {setvar("refr", "5"), setvar("refr", std::to_string(s->refresh))},
                            {setvar("frm", "wbmp"), setvar("frm", s->format)}}))
            return false;
        if (!ForeignLanguage()) return true;
        // One literal is split after \xBF because the following a would be read as a further hex
        // digit of the escape.
        return Replace(line, {{"ISO-8859-2", "ISO-8859-1"},
                              {"Wyrla Kamera", Row(0)},
                              {"Kamera", Row(49)},
                              {"Wstecz", Row(201)},
                              {"Konfiguracja", Row(203)},
                              {"Format", Row(204)},
                              {"Rozmiar", Row(195)},
                              {"Jako\xB6\xE6", Row(197)},
                              {"Odswie\xBF"
                               "anie",
                               Row(205)},
                              {"Zatwierdz", Row(206)},
                              {"Tryb", Row(207)}});
    });
}

std::string BuildKamWml(int camera) {
    if (camera < 1 || camera > 4) return {};
    std::optional<PictureSettingsName> s;
    {
        std::lock_guard lock(g_cookieLock);
        // The lock is released before the page is built, as the parsed copy no longer depends on
        // the file.
        s = StoredSettings();
    }
    if (!s) return {};
    const std::string n = std::to_string(camera);
    PictureName picture{camera, s->width, s->height, s->quality, s->format};
    // The marker rule is off here, so lines with the marker are edited as well. A stored refresh
    // of 5 is written as 50.
    return Build(Form_HTML_WML().MemoKam1_wml, false, [&](std::string& line) {
        if (!Replace(line, {{"XXX1", n},
                            {"XXX2", std::to_string(s->refresh * 10)},
                            {"XXX3", MakePictureName(picture)}}))
            return false;
        if (!ForeignLanguage()) return true;
        return Replace(line, {{"ISO-8859-2", "ISO-8859-1"},
                              {"Wyrla Kamera", Row(0)},
                              {"Kamera", Row(49)},
                              {"Wyb\xF3r kamery", Row(202)}});
    });
}

int CreateWapCookie() {
    // The mutex is not recursive: the public functions lock and then call the unlocked helpers,
    // and code already holding the lock must use those helpers directly.
    std::lock_guard lock(g_cookieLock);
    return WriteCookieLine(kDefaultWapSettings);
}

int ReadWapCookie(std::string& line) {
    std::lock_guard lock(g_cookieLock);
    // Unlike StoredSettings, this creates nothing: a missing file gives -1.
    return ReadCookieLine(line);
}

int WriteWapCookie(const std::string& line) {
    std::lock_guard lock(g_cookieLock);
    return WriteCookieLine(line);
}

}  // namespace wk
