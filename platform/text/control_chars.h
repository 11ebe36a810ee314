#pragma once
// Values that become part of a protocol line (FTP commands, SMTP envelopes,
// HTTP form fields) or of a log line must not carry line breaks or other
// control characters: one CR LF in a stored user name would start a command
// of its own.
#include <string>
#include <string_view>

namespace wk {

// True when the text holds a byte below 0x20 or DEL (0x7f).
bool HasControlChars(std::string_view text);

// The text with every control byte written as "\r", "\n", "\t" or "\xHH",
// so no outside text can start a line of its own. Backslashes stay as they
// are: the log's own lines hold settings paths.
std::string EscapeControlChars(std::string_view text);

}  // namespace wk
