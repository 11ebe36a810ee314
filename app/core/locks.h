#pragma once
// Program-wide locks. All are recursive, like the critical sections they
// stand for: a thread that holds one may take it again.
// Order when nested: SysRWLock, then SysLock, then LogLock (the innermost:
// WriteLog takes no other lock while it holds it). TrayIconLock and
// SenderStopLock are taken holding none of these. docs/DESIGN.md has the
// whole order, the cameras' own locks included.
#include <mutex>

namespace wk {

extern std::recursive_mutex SysLock;         // camera status bars: texts and drawing
extern std::recursive_mutex TrayIconLock;    // tray icon state and picture
extern std::recursive_mutex SysRWLock;       // recordings folders: free space and clean-up
extern std::recursive_mutex LogLock;         // one whole WriteLog
extern std::recursive_mutex SenderStopLock;  // forced stops of sender workers

}  // namespace wk
