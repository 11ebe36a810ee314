#pragma once
// Messages of the platform layer for the program's log. The platform sits
// below the log writer, so the program installs the log as the sink; until
// then (and in tools) messages go to standard error.
#include <string_view>

namespace wk {

// message begins with a blank, as the program's log lines do after their date.
using DiagnosticSink = void (*)(std::string_view message);
void SetDiagnosticSink(DiagnosticSink sink);  // nullptr: standard error
void ReportDiagnostic(std::string_view message);

}  // namespace wk
