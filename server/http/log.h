#pragma once
// The server's log on standard error: one line per event, written whole, so lines from
// parallel requests never merge and nothing a client sends can start a line of its own or
// reach the terminal as a control sequence.
#include <string>
#include <string_view>

namespace orvane::server {

// Printable ASCII stays (but for "\"); every other byte becomes \xNN, the space too when it
// would split a field.
std::string escapeForLog(std::string_view text, bool escapeSpace = false);

// Writes text and a line break with one write, under a lock shared by every caller.
void writeLogLine(std::string_view text);

}  // namespace orvane::server
