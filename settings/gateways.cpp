#include "settings/gateways.h"

namespace wk {

const char* const kMakerSite = "https://www.wyrlakamera.example";
const char* const kMakerEmail = "info@wyrlakamera.example";

GatewayPage GatewayPageOf(int gateway, int lang) {
    static const char* const kMakerPath[] = {"", "/ang/", "/nor/"};
    switch (gateway) {
        case 0:
            return {false, false, true,
                    kMakerSite + std::string(kMakerPath[lang >= 0 && lang <= 2 ? lang : 0])};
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

}  // namespace wk
