#pragma once
// The gateway list of the settings window, from the SMS code's own table.
namespace wk {

// Hands the settings window the gateway names, their pages and the maker's
// addresses. GUI thread, once at start-up (and in tests).
void InstallSmsGatewayCatalogue();

}  // namespace wk
