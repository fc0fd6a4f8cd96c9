// Bytes to a handle, and the system's words for what went wrong: what every
// part of the tool's output on Windows writes with.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace equitide::cli::windows {

// Our own codes, for what POSIX names and Windows does not.
constexpr DWORD IsAFolder = 0xE0000001;   // the name is a folder
constexpr DWORD NotAFolder = 0xE0000002;  // a part of the path is a file
constexpr DWORD NameTooLong = 0xE0000003; // a part of the path is too long

// The system's reasons in the words the POSIX build's messages use, so that
// a message reads the same on both systems; the rest as Windows words them.
std::string Reason(DWORD error);

// As Reason, and also our own codes: the end of every "cannot write" message
// about a picture file.
std::string ReasonFor(DWORD error);

bool Separator(wchar_t c);

// Why a path cannot be reached, in POSIX's terms where they differ from
// Windows' "path not found": a part that is a file, or a part longer than a
// name may be; else error.
DWORD WhyNotFound(const std::wstring& path, DWORD error);

// Writes all of bytes; 0 or the system's error.
DWORD WriteAll(HANDLE handle, std::string_view bytes);

} // namespace equitide::cli::windows
