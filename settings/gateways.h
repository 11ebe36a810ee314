#pragma once
// The maker's addresses, and what the SMS gateway page shows for each
// gateway of the list: 0 the maker's gateway, 1 to 3 the three Era variants,
// 4 PSWinCom, 5 Clickatell, 6 Plus GSM.
#include <string>

namespace wk {

extern const char* const kMakerSite;   // web site, without a trailing slash
extern const char* const kMakerEmail;  // e-mail address

struct GatewayPage {
    bool account = false;  // user name and password fields
    bool apiId = false;    // the API id field
    bool memo = false;     // the note area
    std::string link;      // the gateway's web page; empty: no link
};

// The page of a gateway in a language (0 Polish, 1 English, 2 Norwegian);
// none chosen (-1) or a number above 6 shows nothing.
GatewayPage GatewayPageOf(int gateway, int lang);

}  // namespace wk
