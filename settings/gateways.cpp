#include "settings/gateways.h"

#include <utility>

namespace wk {
namespace {
// Set once at start-up on the GUI thread, read by the window there.
GatewayCatalogue g_catalogue;
}  // namespace

void SetGatewayCatalogue(GatewayCatalogue catalogue) {
    g_catalogue = std::move(catalogue);
}

std::vector<std::string> GatewayNames() {
    return g_catalogue.names ? g_catalogue.names() : std::vector<std::string>{};
}

GatewayPage GatewayPageOf(int gateway, int lang) {
    return g_catalogue.page ? g_catalogue.page(gateway, lang) : GatewayPage{};
}

std::string MakerSite() {
    return g_catalogue.makerSite;
}
std::string MakerEmail() {
    return g_catalogue.makerEmail;
}

}  // namespace wk
