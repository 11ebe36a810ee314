// What the settings area asks of the shell: the stored user name for its
// pages and dump, and the tray's mouse handling while its window is open.
// (The layout button after a change of the connection settings comes
// through the camera area's links.)
#include "app/shell/settings_wiring.h"

#include "app/core/credentials.h"
#include "camera/main_window_port.h"
#include "settings/links.h"

namespace wk {

void InstallShellServices() {
    SettingsServices& s = Services();
    s.readStoredUser = [](std::string& user) { return ReadStoredUser(user); };
    s.setTrayEnabled = [](bool enabled) {
        if (Form1) Form1->SetTrayIconEnabled(enabled);
    };
}

}  // namespace wk
