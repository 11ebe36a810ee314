/*
 * Reports the first screen's size, unless a test has set one; with no screen at all it is 800 by
 * 600.
 */
#include "platform/ui/screens.h"

#include <QGuiApplication>
#include <QScreen>

namespace wk {

namespace {
QSize g_forced;
}

void SetFirstMonitorSizeForTest(QSize size) {
    g_forced = size;
}

QSize FirstMonitorSize() {
    if (g_forced.isValid()) return g_forced;
    const auto screens = QGuiApplication::screens();
    if (screens.isEmpty()) return {800, 600};
    return screens.first()->geometry().size();
}

}  // namespace wk
