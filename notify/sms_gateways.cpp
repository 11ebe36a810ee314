/*
 * Supplies the settings window with the SMS gateways' names and the page for each. The installer
 * hands over the two functions, not their results, so they run when the window asks. They are tied
 * only by number: a name's position must equal its case in Page.
 */
#include "notify/sms_gateways.h"

#include "app/core/texts.h"
#include "notify/maker.h"
#include "settings/gateways.h"

namespace wk {
namespace {

std::vector<std::string> Names() {
    return {std::string(Txt(0)) + " - (Polish, English)",
            "Era \"podstawowa\" - (Polish)",
            "Era \"platna\" - (Polish)",
            "Era \"omnix\" - (Polish)",
            "PSWinCom - (Norwegian, English)",
            "Clickatell - (English, German, Spanish,...)",
            "Plus GSM - (Polish)"};
}

GatewayPage Page(int gateway, int lang) {
    // A language outside 0..2 falls back to the site's root, which also keeps the index inside the
    // table: 2 gives "/nor/", 7 gives "".
    static const char* const kMakerPath[] = {"", "/ang/", "/nor/"};
    switch (gateway) {
        case 0:
            return {false, false, true,
                    std::string(kMakerSite) + kMakerPath[lang >= 0 && lang <= 2 ? lang : 0]};
        case 1:
        case 2:
        case 3:
            return {true, false, false, "https://www.eraomnix.pl/main.jsp?id=sms_gw"};
        case 4:
            return {true, false, false, "https://www.pswin.com/gwdesc.asp"};
        case 5:
            return {true, true, false, "https://www.clickatell.com"};
        case 6:
            return {false, false, false, "https://www.plusgsm.pl/bramkasms/"};
        default:
            return {};
    }
}

}  // namespace

void InstallSmsGatewayCatalogue() {
    SetGatewayCatalogue({Names, Page, kMakerSite, kMakerEmail});
}

}  // namespace wk
