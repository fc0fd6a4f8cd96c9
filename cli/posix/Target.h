// What a name given for the picture is on POSIX: looked at once, before the
// drawing, and decided as one kind with what its steps need.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

namespace equitide::cli::posix {

// The kinds of target, and the steps of each. "Looked at" happens in Look,
// before the drawing, so that a place that cannot be written is reported
// before the work; "first bytes" happens at the first write, or at a commit
// of none; "commit" once every byte is written. Every failure is reported
// with the system's reason and leaves what was there as the kind says.
//
// - StandardOutput: "-", or a name that leads to the file or pipe that
//   standard output is already (/dev/stdout, the file the shell redirected
//   it to). Looked at: nothing is opened for it. The bytes go through
//   WriteStandardOutput, so that a closed pipe ends the tool quietly and a
//   failure is "cannot write standard output"; commit does nothing (the
//   tool closes standard output at its end, as after every subcommand).
//
// - Replaced: a missing name, or a regular file this process may replace.
//   Looked at: a missing name needs a folder the user may write; an
//   existing file must open for writing without being cut, so that the
//   kernel checks the permission and its rules for files in shared sticky
//   folders, and is closed again (where its folder keeps it from being
//   replaced, it is InPlace instead). First bytes: a temporary beside it
//   (MakeTemporary), noted in the registry of leftovers. Commit: the
//   temporary synced, closed and renamed over the name in one step, the
//   registry emptied in the same blocked stretch, the folder synced. A
//   failure, a file-size limit or an ending signal removes the temporary
//   and leaves the old file untouched.
//
// - ThroughLink: a symbolic link to a missing file. First bytes: the kernel
//   makes the file through the link, as for the shell's redirection, and
//   the kind becomes Replaced in the new file's own folder, the new file
//   (when the kernel made it empty) noted in the registry too, so that a
//   failure or a signal takes it away again; where the kernel gives no name
//   for its folder, the kind becomes InPlace. The only kind that changes.
//
// - InPlace: a regular file the user may write but this process cannot
//   replace: in a folder the user may not write; in a sticky folder (such
//   as /tmp) where neither the file nor the folder is the user's and the
//   user is not root; behind a link to where the kernel gives no name (no
//   /proc, a path longer than a name may be). Looked at: opened for
//   writing, not cut. First bytes: cut to nothing. Commit: synced and
//   closed. A failure can leave it cut short, as after the shell's
//   redirection.
//
// - Stream: a FIFO (opened, which waits for its reader), a character
//   device, a pipe or terminal behind /dev/fd/N, or a socket (connected
//   to). Looked at: opened. Written as it stands, never cut, replaced or
//   removed. Commit: closed.
//
// - BlockDevice: as Stream, and synced at commit.
//
// Refused while looking: a folder, or a name that can only be one (one
// ending in "/", "." or ".."); whatever the kernel refuses to the shell's
// redirection (permission, links planted in shared sticky folders, links in
// a circle); and a name of one of the process's own descriptors (/dev/fd/N,
// /dev/stdin, /dev/stdout, /dev/stderr, /proc/self/fd/N) for a descriptor
// the caller did not hand over. Such a name is no kind of its own: one that
// passes is looked at as the link it is, to the caller's file, pipe or
// terminal, except that /dev/stderr means the real standard error that the
// tool holds while it keeps the libraries' messages. A name that another
// program changes while it is looked at is looked at again, a few times.
enum class Kind {
    StandardOutput,
    Replaced,
    ThroughLink,
    InPlace,
    Stream,
    BlockDevice,
};

// A target and what its steps need; it owns its descriptors.
struct Target {
    Kind kind = Kind::StandardOutput;
    int parent = -1;  // the folder of the name as given
    int located = -1; // the folder a followed link led to, when one did
    std::string base; // Replaced, ThroughLink: the name the picture goes to, in Folder()
    // Replaced: the file at base, whose mode and owner the picture keeps;
    // none for a new name.
    std::optional<struct stat> old;
    // Where the bytes go: opened while looking for InPlace, Stream and
    // BlockDevice, the temporary from the first bytes on for Replaced.
    int fd = -1;

    // The folder where base is (and the temporary is made).
    int Folder() const { return located >= 0 ? located : parent; }

    Target() = default;
    ~Target() { Close(); }
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;

    // Closes what is open and forgets what was looked at.
    void Close();
};

// Looks at name and fills target (which is closed) with its kind; returns
// 0, or the errno that refuses it, with target closed again.
int Look(const std::string& name, Target& target);

// Whether two statuses are of one file.
bool SameFile(const struct stat& a, const struct stat& b);

// The kernel's name for what fd refers to, split into its folder, opened,
// and its last part, checked to still name fd's file (whose status is file).
// Reading the name the kernel keeps for an open file (never a link's text)
// finds where a followed link led, so that the file is replaced in its own
// folder. Returns 0, an errno, or Raced when the name no longer leads to
// fd's file.
constexpr int Raced = -1;
int Locate(int fd, const struct stat& file, int& folder, std::string& base);

} // namespace equitide::cli::posix
