// Stand-in until the update check lands.
#include "notify/update_api.h"

namespace wk {

std::string CheckNewVersion() {
    return {};
}
void ShowNewVersion() {}

}  // namespace wk
