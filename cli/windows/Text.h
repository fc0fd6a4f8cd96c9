// The tool's UTF-8 text and the system's UTF-16.
#pragma once

#include <string>

namespace equitide::cli::windows {

// text as UTF-16; empty for text that is not valid UTF-8 (and for nothing).
std::wstring Wide(const std::string& text);

// text as UTF-8.
std::string Narrow(const std::wstring& text);

} // namespace equitide::cli::windows
