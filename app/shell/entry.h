#pragma once

namespace wk {

// The program entry: language from the first argument, the forms in order,
// the message loop. Returns the process exit code: 0 after an ordinary end,
// 1 when a start check refused the start.
int RunProgram(int argc, char** argv);

}  // namespace wk
