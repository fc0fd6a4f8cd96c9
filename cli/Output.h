// Where equitide-cli's output goes: standard output, checked on every write,
// and picture files written so that what they replace survives any failure.
#pragma once

#include <cstddef>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace equitide::cli {

// Output that could not be written; the text is the whole message, such as
// "cannot write standard output: No space left on device".
class WriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The reader of standard output went away (a closed pipe): the program ends
// quietly, as the usual tools do when their reader has read enough.
// Deliberately not a std::exception: it is no failure and has no message to
// give. Every handler of std::exception in the tool reports a failure (a
// line on standard error, status 1); outside that family, this one cannot be
// taken for a failure on its way to RunCli's own handler, which ends the
// process by SIGPIPE (EndForGoneReader), whatever order handlers for
// failures are written in.
struct ReaderGone {};

// Makes sure descriptors 0, 1 and 2 are open before anything else opens a
// file, so that no file the program opens can become its standard output. A
// closed standard output is replaced by /dev/null opened for reading only, so
// that every write to it fails, and is reported, as a write to a closed
// descriptor. Also ignores SIGPIPE: a closed pipe shows as the EPIPE error.
void GuardStandardDescriptors();

// Writes all of text to standard output. Throws WriteError, or ReaderGone
// for a closed pipe.
void WriteStandardOutput(std::string_view text);

// Closes standard output and reports what the close reports: the last chance
// to learn that written data did not arrive.
void CloseStandardOutput();

// From the first call on, what libraries print on their own (also at the
// process's exit) is kept off standard error, so that the tool's own
// one-line messages, written with WriteStandardError,
// are all the user sees there. Should the process abort, the kept text is
// handed to standard error after all, so that a fatal failure is not silent.
// Under AddressSanitizer standard error stays as it is: its reports must
// reach the developer.
void KeepLibraryMessages();

// Writes text to the real standard error; a failure there cannot be
// reported anywhere and is ignored.
void WriteStandardError(std::string_view text);

// A picture file being written. Open decides what name stands for:
// - "-": standard output;
// - a missing name or a regular file: a temporary file in the same folder,
//   made when the first bytes are written and put in place by Commit in one
//   step, with the mode (and, where the process may set it, the owner) of
//   the file it replaces; a reader never sees a partial file, and a failure,
//   a file-size limit or a signal that ends the process (SIGINT, SIGTERM,
//   SIGHUP and every other whose usual action does, but SIGKILL) leaves the
//   old file untouched and no temporary behind;
// - a symbolic link: followed by the kernel, with the kernel's rules for
//   links in shared sticky folders, and the file it leads to is treated as
//   above in its own folder, so the link stays a link; through a link to a
//   missing file the kernel makes the file, as for the shell's redirection;
// - a character or block device, a FIFO or a socket: opened (a FIFO waits for
//   its reader) and written as it stands, never replaced or removed;
// - a folder: refused.
// - a name that leads to standard output itself (/dev/stdout, the file the
//   shell redirected it to): standard output;
// - a file the user may write in a folder the user may not, or one that a
//   link leads to where the kernel gives no name for its folder (no /proc,
//   a path longer than a name may be): rewritten in place, as by the shell
//   (a failure can then leave it cut short).
// Whatever the kernel would refuse to the shell's redirection (permission,
// its protection of links and files in sticky folders) is refused. Every
// failure throws WriteError "cannot write <name>: <reason>", with the
// system's reason.
class OutputFile {
public:
    explicit OutputFile(std::string name);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // "-", or a name that leads to the file or pipe that is standard output
    // already (/dev/stdout, or the file the shell redirected it to).
    bool IsStandardOutput() const;
    void Write(std::string_view bytes);
    void Commit();

    // The system's side of it (OutputFile.h).
    class File;

private:
    std::unique_ptr<File> file_;
};

// The reader of standard output went away (ReaderGone): ends the process as
// the system's own tools end then, and returns the exit status where it
// cannot end that way.
int EndForGoneReader();

// text for a message: bytes that are not printable UTF-8 (invalid
// sequences, control characters) written as \xNN, so that a message stays one
// readable line, and cut after at most characters characters (one valid UTF-8
// sequence or one invalid byte each) with "..." when longer.
std::string Printable(std::string_view text, std::size_t characters = std::numeric_limits<std::size_t>::max());

} // namespace equitide::cli
