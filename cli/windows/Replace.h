// Putting a written temporary in its name's place on Windows, also while
// another program holds the old file open.
#pragma once

#include "Target.h"

#include <windows.h>

#include <string>

namespace equitide::cli::windows {

// Puts temporary (closed) in the place of target's name (Replaced). Another
// program may hold the old file open. A POSIX rename (Windows 10 version
// 1607 and later, on NTFS) replaces it all the same when its holder shares
// it for deletion, as viewers do. Where the system has none (or the rename
// is refused), the rename is tried again for a while: a holder of a moment
// (a virus scanner, another copy of the tool looking at the file) is gone
// by then. A holder that stays is left to ReplaceFileW, which moves the old
// file aside while it is held (Windows lets a file shared for deletion be
// renamed, only not replaced) and the picture into its place. A file held
// without that sharing cannot be replaced on Windows: the error is reported
// and the old file stays as it was. 0 or the error; keptAs is set to the
// backup name where the old file is left, should it not get back to its
// own.
DWORD Replace(const Target& target, const std::wstring& temporary, std::wstring& keptAs);

} // namespace equitide::cli::windows
