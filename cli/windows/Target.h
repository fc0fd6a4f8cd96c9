// What a name given for the picture is on Windows: looked at once, before
// the drawing, and decided as one kind with what its steps need.
#pragma once

#include <windows.h>

#include <string>

namespace equitide::cli::windows {

// The kinds of target, and the steps of each. "Looked at" happens in Look,
// before the drawing, so that a name that cannot be written is reported
// before the work; "first bytes" happens at the first write, or at a commit
// of none; "commit" once every byte is written. Every failure is reported
// with the system's reason, in POSIX's words where the two differ.
//
// - StandardOutput: "-", or a name whose file is the one standard output is
//   already. Looked at: nothing stays open for it. The bytes go through
//   WriteStandardOutput; commit does nothing.
//
// - Stream: a device or pipe (NUL, CON, \\.\pipe\...). Looked at: opened
//   for writing. Written as it stands, never replaced or removed. Commit:
//   closed.
//
// - Replaced: a missing name or a file. Looked at: the name split into its
//   folder and its last part; whether the folder is there and writable, the
//   first bytes find out. A file another program holds without sharing it
//   for writing (a viewer that shares it for reading and deletion) is looked
//   at without writing. First bytes: a temporary beside it (MakeBeside),
//   noted for the console's handler. Commit: the temporary flushed, closed
//   and put in the name's place (Replace: a POSIX rename, else MoveFileExW
//   tried again for a moment, else ReplaceFileW with a backup name). A
//   failure or an interrupt removes the temporary and leaves the old file as
//   it was, or, where it cannot get back to its name, where the message
//   says.
//
// Refused while looking: a name that is no UTF-8 or holds a NUL, a path
// through a file or with a part longer than a name may be, a folder or a
// name that can only be one (ending in a separator), a device or pipe that
// another program holds, and whatever Windows refuses to open but a missing
// file.
enum class Kind {
    StandardOutput,
    Stream,
    Replaced,
};

struct Target {
    Kind kind = Kind::StandardOutput;
    std::wstring wide;   // the name as given, for the system
    std::wstring folder; // Replaced: where the name is, with its separator, or empty
    std::wstring base;   // Replaced: the name in it
    // Stream: opened while looking. The caller owns it.
    HANDLE handle = INVALID_HANDLE_VALUE;
};

// Looks at name and fills target with its kind; returns 0, or the error
// (the system's or one of ours in Write.h) that refuses it, with nothing
// left open.
DWORD Look(const std::string& name, Target& target);

// Whether two handles, or two handles' information, are of one file.
bool SameFile(const BY_HANDLE_FILE_INFORMATION& x, const BY_HANDLE_FILE_INFORMATION& y);
bool SameFile(HANDLE a, HANDLE b);

} // namespace equitide::cli::windows
