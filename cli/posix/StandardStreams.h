// The process's standard descriptors on POSIX, as the tool found and keeps
// them: what the rest of the output needs to know of them. The functions that
// write them are declared in Output.h.
#pragma once

namespace equitide::cli::posix {

// Whether the caller handed over descriptor fd, open, when the tool started
// (noted by GuardStandardDescriptors before the tool opened anything): a
// name such as /dev/fd/4 stands for the caller's descriptor 4, never for one
// the tool opened itself.
bool CallerHad(int fd);

// The real standard error while KeepLibraryMessages keeps the libraries'
// messages off descriptor 2; -1 while descriptor 2 is the real one.
int HeldStandardError();

} // namespace equitide::cli::posix
