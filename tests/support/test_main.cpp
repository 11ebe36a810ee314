// Test main: a QApplication on the offscreen platform, so widget, timer and
// event-loop code runs as in the program.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#ifdef WK_TSAN_SUPPRESSIONS
// Under ThreadSanitizer every test binary reads the suppressions for Qt's
// own locks and threads (tests/tsan.supp); TSAN_OPTIONS, when set, wins.
extern "C" __attribute__((visibility("default"), used)) const char* __tsan_default_options() {
    return "suppressions=" WK_TSAN_SUPPRESSIONS ":history_size=7:second_deadlock_stack=1";
}
#endif

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("TZ", "UTC", 0);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
