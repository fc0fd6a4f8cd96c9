/*
 * Converts between UTF-8 and UTF-16, calling the system twice: once to measure, once to fill a
 * string of that size.
 */
#include "Text.h"

#include <windows.h>

#include <cstddef>

namespace equitide::cli::windows {

std::string Narrow(const std::wstring& text)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(std::size_t(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), narrow.data(), n, nullptr, nullptr);
    return narrow;
}

std::wstring Wide(const std::string& text)
{
    if (text.empty())
        return {};
    // The length is passed, so n counts no terminating NUL and a NUL inside text is carried over,
    // for Look to refuse.
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), nullptr, 0);
    if (n <= 0)
        return {};
    std::wstring wide(std::size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), wide.data(), n);
    return wide;
}

} // namespace equitide::cli::windows
