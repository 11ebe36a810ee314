// What the settings area asks of the shell: the stored user name for its
// pages and dump, the tray's mouse handling while its window is open, and
// the update check of its information page.
// (The layout button after a change of the connection settings comes
// through the camera area's links.)
#include "app/shell/settings_wiring.h"

#include "app/core/credentials.h"
#include "app/shell/links.h"
#include "camera/main_window_port.h"
#include "notify/sms_gateways.h"
#include "settings/links.h"

namespace wk {

void InstallShellServices() {
    InstallSmsGatewayCatalogue();
    SettingsServices& s = Services();
    s.readStoredUser = [](std::string& user) { return ReadStoredUser(user); };
    s.setTrayEnabled = [](bool enabled) {
        if (Form1) Form1->SetTrayIconEnabled(enabled);
    };
    s.checkNewVersion = [] { return Links().CheckNewVersion(); };
    s.showNewVersion = [] { Links().ShowNewVersion(); };
}

}  // namespace wk
