#pragma once
// The SMS gateway list as the settings window shows it, and the maker's
// addresses of the information page. The gateways themselves live with the
// SMS code, which installs its catalogue here at start-up; until then the
// list is empty and the links show nothing.
#include <functional>
#include <string>
#include <vector>

namespace wk {

struct GatewayPage {
    bool account = false;  // user name and password fields
    bool apiId = false;    // the API id field
    bool memo = false;     // the note area
    std::string link;      // the gateway's web page; empty: no link
};

struct GatewayCatalogue {
    // The list's items in the current language; the index is the gateway number.
    std::function<std::vector<std::string>()> names;
    // The page of a gateway in a language (0 Polish, 1 English, 2 Norwegian);
    // a number outside the list shows nothing.
    std::function<GatewayPage(int gateway, int lang)> page;
    std::string makerSite;  // without a trailing slash
    std::string makerEmail;
};

void SetGatewayCatalogue(GatewayCatalogue catalogue);

std::vector<std::string> GatewayNames();
GatewayPage GatewayPageOf(int gateway, int lang);
std::string MakerSite();
std::string MakerEmail();

}  // namespace wk
