#pragma once
// The size of the system's first monitor, which chooses the window design.
#include <QSize>

namespace wk {

QSize FirstMonitorSize();
// Tests set the size the program sees; an invalid size gives the real one back.
void SetFirstMonitorSizeForTest(QSize size);

}  // namespace wk
