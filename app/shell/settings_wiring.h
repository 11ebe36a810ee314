#pragma once

namespace wk {

// Hands the settings area the shell's services (see settings/links.h).
void InstallShellServices();

}  // namespace wk
