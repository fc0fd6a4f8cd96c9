// What an interrupt (Ctrl+C, the console closed) must not leave behind: the
// temporary being written, and the old file while ReplaceFileW has it under
// its backup name. The console's handler runs on a thread of its own; the
// names are kept where it can read them without taking a lock.
#pragma once

#include <string>

namespace equitide::cli::windows {

// Installs the console's handler, once: it deletes the noted temporary (it
// was opened for deletion by others, so deleting it by name removes it once
// it is closed, at the latest when the process ends), and moves a noted old
// file back to its name, or deletes what the backup's name holds where that
// is not free; then the system's handler ends the process.
void WatchInterrupts();

// The temporary, from when it is made until it is renamed or deleted; a
// name too long to keep is not noted.
void NoteTemporary(const std::wstring& name);
void ForgetTemporary();

// While ReplaceFileW runs: the name that holds the old file (or, before and
// after, an empty file that keeps the name free for it) and the name the
// old file had.
void NoteBackup(const std::wstring& backup, const std::wstring& target);
void ForgetBackup();

} // namespace equitide::cli::windows
