#include "app/core/locks.h"

namespace wk {

// Constant-initialised, so they exist before any other static code runs.
constinit std::recursive_mutex SysLock;
constinit std::recursive_mutex TrayIconLock;
constinit std::recursive_mutex SysRWLock;
constinit std::recursive_mutex LogLock;
constinit std::recursive_mutex SenderStopLock;

}  // namespace wk
