// Stand-in until the settings window lands: defaults only.
#include "settings/config_api.h"

namespace wk {

int LoadGeneralConfig() { return 0; }
int ApplyGeneralConfig() { return 0; }
void LogGeneralConfig() {}
int ShowConfigWindow(int, int) { return -1; }
const char* FileVersionText() { return "2.0.0.1"; }

}  // namespace wk
