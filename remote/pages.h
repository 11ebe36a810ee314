#pragma once
// The pages of the direct connection, built at each request from the
// templates of Form_HTML_WML, and the phones' shared settings file
// "Cookie.wk". Texts here are the pages' own 8-bit bytes (ISO-8859-2 in
// Polish, ISO-8859-1 otherwise), never UTF-8. Any thread.
#include <string>
#include <vector>

namespace wk {

// The four templates, one text line per element, as their resource bytes.
struct TForm_HTML_WML {
    std::vector<std::string> MemoLogin_OK_html;
    std::vector<std::string> MemoKam1_html;
    std::vector<std::string> MemoLogin_OK_wml;
    std::vector<std::string> MemoKam1_wml;
};
// Loaded once, on first use; read-only afterwards.
const TForm_HTML_WML& Form_HTML_WML();

// Each returns the page as one line (every template line followed by a
// blank), or "" on failure. Camera numbers are 1 to 4.
std::string BuildLoginOkHtml();
std::string BuildKamHtml(int camera);
// "login_ok" shows the stored settings; any other text is stored first.
std::string BuildLoginOkWml(const std::string& settings);
std::string BuildKamWml(int camera);

// "Cookie.wk" in WapDir: one CR LF line, "100x100x50x5xwbmp" at first.
// 0, or -1 on any file error (a missing file included, for the read).
int CreateWapCookie();
int ReadWapCookie(std::string& line);
int WriteWapCookie(const std::string& line);

}  // namespace wk
