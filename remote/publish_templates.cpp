// The page templates of WWW-server mode, as the published pages carry them.
// Markers: "???" the refresh or timer value, "xxx"/"yyy"/"vvv"/"!!!" the
// camera numbers, "yyy" also the picture extension and "zzz" the menu name
// of a phone card, "xxx" the card suffix of the phone menu.
#include "remote/publish_pages.h"

namespace wk {
namespace {

// Both phone templates have this as their second line. In a raw string the quotes need no
// escaping, but a closing parenthesis directly before a quote would end it.
const char* const kWmlDoctype =
    R"(<!DOCTYPE wml PUBLIC "-//WAPFORUM//DTD WML 1.1//EN" "http://www.wapforum.org/DTD/wml_1.1.xml">)";

}  // namespace

const std::vector<std::string>& MemoHTMLobraz() {
    // Built once on first use, which C++ makes thread-safe; the text functions work on copies, so
    // the markers survive for the next page. The img tag has to stay on one line with its src and
    // alt, since DropPicturesOf looks at single lines. MemoHTMLobraz_x4 reuses the first ten lines
    // by position.
    static const std::vector<std::string> lines = {
        R"(<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.01 Transitional//EN">)",
        R"(<html>)",
        R"(<head>)",
        R"(  <title>Wyrla Kamera- kamera xxx</title>)",
        R"(  <meta http-equiv="content-type" content="text/html; charset=ISO-8859-2">)",
        R"(  <meta http-equiv="refresh" content="???">)",
        R"(  <meta http-equiv="pragma" content="no-cache">)",
        R"(  <meta http-equiv="cache-control" content="no-cache">)",
        R"(  <meta http-equiv="expires" content="-1">)",
        R"(</head>)",
        R"(<body   style="background-color: rgb(220, 227, 235); background-image: url(tlo_dvr_mini.jpg);">)",
        R"(  <p align="center">)",
        R"(    <a href="javascript:location.reload();">)",
        R"(      <img style="border: 0px solid ; width: 720px; height: 576px;" src="obrazxxx.jpg" title="" alt="Kamera xxx">)",
        R"(    </a>)",
        R"(  </p>)",
        R"(</body>)",
        R"(</html>)",
    };
    return lines;
}

const std::vector<std::string>& MemoHTMLobraz_x4() {
    // Assembled once from the head of the single-picture page and a table of two rows, cameras 1
    // and 2 above 3 and 4.
    static const std::vector<std::string> lines = [] {
        const std::string cell =
            R"(      <td valign="middle" height="240" width="320" bgcolor="#cccccc" align="center" nowrap="nowrap"><a href="obrazyyy.html"><img src="obrazyyy.jpg" alt="Kamera yyy" width="320" height="240" align="left" hspace="2" vspace="2" border="0"> </a> <br>      </td>)";
        const auto with = [&cell](const std::string& marker) {
            std::string line = cell;
            // Ends because the markers passed in do not contain yyy; one that did would be found
            // again for ever. With vvv, obrazyyy.jpg becomes obrazvvv.jpg, which HtmlText later
            // makes obraz3.jpg.
            for (size_t at = line.find("yyy"); at != std::string::npos; at = line.find("yyy"))
                line.replace(at, 3, marker);
            return line;
        };
        // Elements 0 to 9 run from the doctype to the end of the head, so the refresh marker in
        // element 5 comes along.
        std::vector<std::string> v(MemoHTMLobraz().begin(), MemoHTMLobraz().begin() + 10);
        v[0] = R"(<!DOCTYPE html PUBLIC "-//W3C//DTD HTML 4.01 Transitional//EN">)";
        // Element 3 is the title. The new one has no xxx, which HtmlText would fill with 1 on this
        // page.
        v[3] = R"(  <title>Wyrla Kamera - podzia&#322;x4</title>)";
        const std::vector<std::string> rest = {
            R"(<body style="color: rgb(0, 0, 0); background-image: url(tlo_dvr_mini.jpg);" link="#000099" vlink="#990099" alink="#000099">)",
            R"(<table width="660" border="10" cellspacing="0" align="center">)",
            R"(  <tbody>)",
            R"(    <tr>)",
            R"(      <th width="320" height="240" align="center" bgcolor="#cccccc" nowrap="nowrap" valign="middle"><a href="obrazxxx.html"><img height="240" width="320" alt="Kamera xxx" src="obrazxxx.jpg" align="left" hspace="2" vspace="2" border="0"> </a> </th>)",
            cell,
            R"(    </tr>)",
            R"(    <tr>)",
            with("vvv"),
            with("!!!"),
            R"(    </tr>)",
            R"(  </tbody>)",
            R"(</table>)",
            R"(<br><br><br><br>)",
            R"(</body>)",
            R"(</html>)",
        };
        v.insert(v.end(), rest.begin(), rest.end());
        return v;
    }();
    return lines;
}

const std::vector<std::string>& MemoWMLindex() {
    // MenuWmlText gives out the suffixes in the order of the lines that contain xxx, so the links
    // must stay in camera order and no other line may hold that marker. The camera digit is fixed:
    // obraz3xxx.wml becomes obraz3_bw.wml or obraz3.wml.
    static const std::vector<std::string> lines = {
        R"(<?xml version="1.0" encoding="utf-8"?>)",
        kWmlDoctype,
        R"(<wml>)",
        R"(  <card id="id_000" title="Wyrla Kamera">)",
        R"(      <p>)",
        R"(      <br/>)",
        R"(      <a href="obraz1xxx.wml">Kamera 1</a><br/>)",
        R"(      <a href="obraz2xxx.wml">Kamera 2</a><br/>)",
        R"(      <a href="obraz3xxx.wml">Kamera 3</a><br/>)",
        R"(      <a href="obraz4xxx.wml">Kamera 4</a><br/>)",
        R"(      <do type="prev" label="Back">)",
        R"(        <prev/>)",
        R"(      </do>)",
        R"(    </p>)",
        R"(  </card>)",
        R"(</wml>)",
    };
    return lines;
}

const std::vector<std::string>& MemoWMLobraz() {
    // The card's timer leads back to its own id, so the card comes up again when the time is over.
    // Picture and caption have different number markers because ObrazWmlText replaces one hit per
    // marker and line. The menu link already ends in .wml, so zzz is filled without it.
    static const std::vector<std::string> lines = {
        R"(<?xml version="1.0" encoding="utf-8"?>)",
        kWmlDoctype,
        R"(<wml>)",
        R"(  <head>)",
        R"(    <meta http-equiv="pragma" content="no-cache"/>)",
        R"(    <meta forua="true" http-equiv="cache-control" content="no-cache, must-revalidate, max-age=0"/>)",
        R"(    <meta http-equiv="expires" content="-100000"/>)",
        R"(  </head>)",
        R"(  <card id="id_001" ontimer="#id_001" title="">)",
        R"(    <timer value="???"/>)",
        R"(      <p align="center">)",
        R"(        <img src="obrazxxx.yyy" alt="Kamera vvv"/>)",
        R"(        <br/>)",
        R"(        <a href="zzz.wml">Menu</a><br/>)",
        R"(      </p>)",
        R"(  </card>)",
        R"(</wml>)",
    };
    return lines;
}

}  // namespace wk
