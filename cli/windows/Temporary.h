// The new files that a picture's replacement makes beside its name.
#pragma once

#include <windows.h>

#include <string>

namespace equitide::cli::windows {

// Makes a new file in folder (empty, or ending in its separator) beside
// base, of a name no other has: ".BASE.xxxxxxxx.tmp" (TemporaryNames, with
// lower-case letters and digits, as names are not told apart by case), with
// access, shared for reading and deletion. The temporary, and the name that
// ReplaceFileW keeps the old file under. Returns it with its full name in
// made, or INVALID_HANDLE_VALUE and the error if none can be made.
HANDLE MakeBeside(const std::wstring& folder, const std::wstring& base, std::wstring& made, DWORD access,
                  DWORD& error);

} // namespace equitide::cli::windows
