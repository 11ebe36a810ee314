#pragma once
// The pages that WWW-server mode publishes: built from four fixed templates
// into the local WWW and WAP folders (CR LF line ends, each file replaced as
// a whole), ready for the upload.
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace wk {

// The templates, one element per line.
const std::vector<std::string>& MemoHTMLobraz_x4();
const std::vector<std::string>& MemoHTMLobraz();
const std::vector<std::string>& MemoWMLindex();
const std::vector<std::string>& MemoWMLobraz();

// Seconds for a refresh: interval / 1000 in its shortest form with up to 15
// significant digits and "." whatever the locale (2500 ms gives "2.5").
std::string RefreshSeconds(double intervalMs);

// Each writes its page and sets fileName (no folder); 0, or -1 on failure.
// shown[i] / shown: camera i+1 is in the layout, so its picture is uploaded;
// the page of a camera that is not links to no picture.
int BuildObrazX4Html(std::string& fileName, double intervalMs,
                     const std::array<bool, 4>& shown);                           // into WwwDir
int BuildObrazHtml(int n, std::string& fileName, double intervalMs, bool shown);  // into WwwDir
int BuildObrazWml(int format, int n, std::string& fileName, double intervalMs,
                  const std::string& menuName);  // into WapDir
// The phone menu; cardSuffix[i] is "_bw" or "" for the card of camera i+1,
// none when that card is not published (the menu then leaves its link out).
using CardSuffixes = std::vector<std::optional<std::string>>;
int BuildMenuWml(int format, std::string& fileName, const CardSuffixes& cardSuffix);

// The built texts themselves (tests, and the builders above).
std::string ObrazX4HtmlText(double intervalMs,
                            const std::array<bool, 4>& shown = {true, true, true, true});
std::string ObrazHtmlText(int n, double intervalMs, bool shown = true);
std::string MenuWmlText(int format, const CardSuffixes& cardSuffix);
std::string ObrazWmlText(int format, int n, double intervalMs, const std::string& menuName);

// "wbmp", "gif", "jpg" for formats 0, 1, 2; "" otherwise.
std::string WapPictureExtension(int format);

}  // namespace wk
