#pragma once
// The log writer and the log line convention.
#include <chrono>
#include <string>
#include <string_view>

namespace wk {

// Appends line + CR LF to LogFileName under LogLock. The line is UTF-8; it is
// written in the log's 8-bit encoding (Windows-1250), its control characters
// escaped (EscapeControlChars), so no text in it can start a line of its own.
// Never fails to the caller.
void WriteLog(std::string_view line);

// The class library's date-time text: short date, blank, long time
// (the time is left out at exactly midnight). Local time zone.
std::string DateTimeToStr(std::chrono::system_clock::time_point t);
// DateTimeToStr of CurrentClock().Now(): the usual start of a log line.
std::string NowText();
std::string TimeToStrMs(std::chrono::system_clock::time_point t);
std::string DateTimeToStrMs(std::chrono::system_clock::time_point t);

}  // namespace wk
