// Under ThreadSanitizer: making the main window converts its skin pictures,
// which Qt spreads over its own thread pool. Qt is not built for
// ThreadSanitizer, so its locks are invisible and the pool's reuse of freed
// blocks looks like a race between Qt's own threads. The allocations Qt
// makes are therefore not watched in this binary, which runs nothing of
// ours off the GUI thread.
extern "C" __attribute__((visibility("default"), used)) const char* __tsan_default_suppressions() {
    return "called_from_lib:libQt6Core.so.6\n"
           "called_from_lib:libQt6Gui.so.6\n";
}
