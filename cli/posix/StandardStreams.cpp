// Standard input, output and error as the tool keeps them: made safe to use
// at the start, standard output checked on every write and at its close,
// standard error kept for the tool's own messages, and the end by SIGPIPE
// when standard output's reader has gone.
#include "StandardStreams.h"

#include "OutputFile.h"
#include "Write.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace equitide::cli {

using posix::Reason;
using posix::WriteAll;

namespace {

// The descriptors the caller handed over, in ascending order, as they were
// before the tool opened anything.
std::vector<int> callerDescriptors;

void NoteCallerDescriptors()
{
    callerDescriptors.clear();
    if (DIR* listing = opendir("/proc/self/fd")) {
        const int own = dirfd(listing);
        while (const dirent* entry = readdir(listing)) {
            char* end = nullptr;
            const long fd = std::strtol(entry->d_name, &end, 10);
            if (end != entry->d_name && *end == '\0' && fd != own && fd >= 0 && fd <= 1L << 30)
                callerDescriptors.push_back(int(fd));
        }
        closedir(listing);
        std::sort(callerDescriptors.begin(), callerDescriptors.end());
        return;
    }
    // Without /proc no name leads to a descriptor; the first ones are noted
    // all the same, for the standard three.
    for (int fd = 0; fd < 1024; ++fd)
        if (fcntl(fd, F_GETFD) >= 0)
            callerDescriptors.push_back(fd);
}

// The real standard error while the libraries' messages are kept, and the
// file that stands in for it; -1 when nothing is kept.
int heldError = -1;

#if !defined(__SANITIZE_ADDRESS__)
int keptText = -1;

// Async-signal-safe: hands the kept text to the real standard error, for a
// process that ends without returning from main.
void HandBackKeptText()
{
    char buffer[4096];
    if (lseek(keptText, 0, SEEK_SET) == 0)
        for (ssize_t n; (n = read(keptText, buffer, sizeof buffer)) > 0;)
            if (WriteAll(heldError, std::string_view(buffer, std::size_t(n))) != 0)
                break;
    dup2(heldError, STDERR_FILENO);
}

void OnAbort(int signal)
{
    HandBackKeptText();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}
#endif

} // namespace

bool posix::CallerHad(int fd) { return std::binary_search(callerDescriptors.begin(), callerDescriptors.end(), fd); }

int posix::HeldStandardError() { return heldError; }

void GuardStandardDescriptors()
{
    NoteCallerDescriptors();
    // Each closed descriptor of the three gets /dev/null, opened the wrong
    // way round: reading standard output or writing standard input fails.
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        const int opened = open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
    std::signal(SIGPIPE, SIG_IGN);
}

void WriteStandardOutput(std::string_view text)
{
    const int error = WriteAll(STDOUT_FILENO, text);
    if (error == EPIPE)
        throw ReaderGone{};
    if (error != 0)
        throw WriteError(CannotWriteStandardOutput(Reason(error)));
}

void CloseStandardOutput()
{
    if (close(STDOUT_FILENO) == 0 || errno == EINTR)
        return;
    if (errno == EPIPE)
        throw ReaderGone{};
    throw WriteError(CannotWriteStandardOutput(Reason(errno)));
}

void KeepLibraryMessages()
{
#if !defined(__SANITIZE_ADDRESS__)
    if (keptText >= 0)
        return;
    std::fflush(stderr);
    const int kept = memfd_create("equitide-cli library messages", MFD_CLOEXEC);
    if (kept < 0)
        return;
    const int held = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (held < 0 || dup2(kept, STDERR_FILENO) < 0) {
        close(kept);
        if (held >= 0)
            close(held);
        return;
    }
    keptText = kept;
    heldError = held;
    std::signal(SIGABRT, OnAbort);
#endif
}

void WriteStandardError(std::string_view text)
{
    WriteAll(heldError >= 0 ? heldError : STDERR_FILENO, text);
}

int EndForGoneReader()
{
    // By SIGPIPE, with no message, as the usual tools end when their pipe
    // closes.
    std::signal(SIGPIPE, SIG_DFL);
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    sigprocmask(SIG_UNBLOCK, &pipe, nullptr);
    std::raise(SIGPIPE);
    return 128 + SIGPIPE;
}

} // namespace equitide::cli
