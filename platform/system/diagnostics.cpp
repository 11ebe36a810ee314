/*
 * Hands each message to the installed sink or else to standard error; the pointer is loaded once,
 * so the one tested is the one called.
 */
#include "platform/system/diagnostics.h"

#include <atomic>
#include <cstdio>

namespace wk {
namespace {
std::atomic<DiagnosticSink> g_sink{nullptr};
}

void SetDiagnosticSink(DiagnosticSink sink) {
    g_sink.store(sink);
}

void ReportDiagnostic(std::string_view message) {
    if (const DiagnosticSink sink = g_sink.load()) {
        sink(message);
        return;
    }
    std::fprintf(stderr, "wk:%.*s\n", static_cast<int>(message.size()), message.data());
}

}  // namespace wk
