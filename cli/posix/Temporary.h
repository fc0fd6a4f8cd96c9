// The temporary file that a picture is written to before it replaces its
// name in one step.
#pragma once

#include <sys/stat.h>

#include <string>

namespace equitide::cli::posix {

// Makes the temporary in folder for the picture that will replace base
// there: ".BASE.XXXXXXXX" (TemporaryNames, with letters of both cases and
// digits), made with O_EXCL so that it is never a
// file that was there, and noted in the registry of leftovers in the same
// blocked stretch. For a new name (old null) it gets 0666 less the umask,
// like any file the shell makes; a replacement starts private and then gets
// the owner of old, the file it replaces, where the process may set it, and
// old's mode. Returns 0 or an errno; fd and name are set as soon as the file
// exists, also when a later step fails, so that the caller removes it.
int MakeTemporary(int folder, const std::string& base, const struct stat* old, int& fd, std::string& name);

} // namespace equitide::cli::posix
