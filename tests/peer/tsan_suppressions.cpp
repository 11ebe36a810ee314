// Under ThreadSanitizer: Qt's own locks (futex based, in an uninstrumented
// library) are invisible to it, so every call queued from a capture thread
// to the GUI thread looks like a race between the thread that made the
// queued call's event and the GUI thread that runs and frees it. Only those
// frames are left out; a race inside the code a queued call runs is still
// reported, unless its other half is the event's own making.
extern "C" __attribute__((visibility("default"), used)) const char* __tsan_default_suppressions() {
    // Patterns match anywhere in a frame's name, which the symbolizer gives
    // as "QMetaObject::invokeMethod<...>", "invokeMethod<...>" or mangled.
    return "race:invokeMethod\n"
           "race:_ZN11QMetaObject12invokeMethod\n"
           "race:QMetaCallEvent::~QMetaCallEvent\n"
           "race:QCoreApplicationPrivate::sendPostedEvents\n"
           "race:QCoreApplication::postEvent\n";
}
