#pragma once
// The computer's own network addresses.
#include <string>
#include <vector>

namespace wk {

// IPv4 addresses of the interfaces that are up, in dotted form, in the order
// the kernel reports them. Loopback addresses are left out: the list says
// where the computer can be reached. Empty when the list cannot be read.
std::vector<std::string> LocalIPv4Addresses();

}  // namespace wk
