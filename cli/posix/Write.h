// Bytes to a descriptor, and the system's words for what went wrong: what
// every part of the tool's output on POSIX writes with.
#pragma once

#include <string>
#include <string_view>

namespace equitide::cli::posix {

// The system's reason for an errno value, as strerror words it: the end of
// every "cannot write" message.
std::string Reason(int error);

// Writes all of bytes to fd, through interrupted and partial writes and a
// descriptor left non-blocking by whoever handed it over. Returns 0 or the
// errno of the failed write. Async-signal-safe.
int WriteAll(int fd, std::string_view bytes);

} // namespace equitide::cli::posix
