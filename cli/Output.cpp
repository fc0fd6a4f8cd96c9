#include "Output.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <random>

namespace equitide::cli {

namespace {

// Symbolic links followed from one name before giving up, as the kernel does.
constexpr int MaxHops = 40;

std::string Reason(int error) { return std::strerror(error); }

// Writes all of bytes to fd, through interrupted and partial writes and a
// descriptor left non-blocking by whoever handed it over. Returns 0 or the
// errno of the failed write.
int WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(std::size_t(written));
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd ready{fd, POLLOUT, 0};
            if (poll(&ready, 1, -1) < 0 && errno != EINTR)
                return errno;
            continue;
        }
        return written < 0 ? errno : EIO;
    }
    return 0;
}

// The folder part of a path ("." for a bare name) and the last part.
std::string Folder(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string LastPart(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The length of the UTF-8 sequence at text[i] if it is a valid one (no
// overlong forms, no surrogates, nothing above U+10FFFF), else 0.
std::size_t SequenceLength(std::string_view text, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned lead = byte(i);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned low = 0x80, high = 0xBF; // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;
    } else
        return 0;
    if (i + length > text.size() || byte(i + 1) < low || byte(i + 1) > high)
        return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF)
            return 0;
    return length;
}

void AppendEscaped(std::string& out, std::string_view bytes)
{
    for (const char c : bytes) {
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", unsigned(static_cast<unsigned char>(c)));
        out += escaped;
    }
}

} // namespace

std::string Printable(std::string_view text, std::size_t characters)
{
    std::string out;
    std::size_t i = 0;
    for (std::size_t shown = 0; i < text.size() && shown < characters; ++shown) {
        const std::size_t length = SequenceLength(text, i);
        const std::string_view piece = text.substr(i, length == 0 ? 1 : length);
        const unsigned lead = static_cast<unsigned char>(piece[0]);
        // Invalid bytes, C0 controls, DEL and the C1 controls U+0080..U+009F.
        const bool control = lead < 0x20 || lead == 0x7F
                             || (lead == 0xC2 && length == 2 && static_cast<unsigned char>(piece[1]) < 0xA0);
        if (length == 0 || control)
            AppendEscaped(out, piece);
        else
            out += piece;
        i += piece.size();
    }
    if (i < text.size())
        out += "...";
    return out;
}

void GuardStandardDescriptors()
{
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
        throw WriteError("cannot write standard output: " + Reason(error));
}

void CloseStandardOutput()
{
    if (close(STDOUT_FILENO) == 0 || errno == EINTR)
        return;
    if (errno == EPIPE)
        throw ReaderGone{};
    throw WriteError("cannot write standard output: " + Reason(errno));
}

namespace {

// The real standard error while the libraries' messages are kept, and the
// file that stands in for it; -1 when nothing is kept.
int heldError = -1;
int keptText = -1;

#if !defined(__SANITIZE_ADDRESS__)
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
    // The forms library ends a process that cannot start Qt with quick_exit,
    // after its one line.
    std::at_quick_exit(HandBackKeptText);
#endif
}

std::string LibraryLastLine()
{
    std::fflush(stderr);
    std::string text;
    char buffer[4096];
    if (keptText >= 0)
        for (off_t at = 0;;) {
            const ssize_t n = pread(keptText, buffer, sizeof buffer, at);
            if (n <= 0)
                break;
            text.append(buffer, std::size_t(n));
            at += n;
        }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    const std::size_t start = text.rfind('\n');
    return start == std::string::npos ? text : text.substr(start + 1);
}

void WriteStandardError(std::string_view text)
{
    WriteAll(heldError >= 0 ? heldError : STDERR_FILENO, text);
}

OutputFile::OutputFile(std::string name) : name_(std::move(name))
{
    if (!IsStandardOutput())
        OpenTarget(name_, 0);
}

OutputFile::~OutputFile()
{
    if (fd_ >= 0)
        close(fd_);
    if (!temporary_.empty())
        unlink(temporary_.c_str());
}

void OutputFile::Fail(int error)
{
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    if (!temporary_.empty())
        unlink(temporary_.c_str());
    temporary_.clear();
    throw WriteError("cannot write " + Printable(name_) + ": " + Reason(error));
}

void OutputFile::OpenTarget(const std::string& path, int hops)
{
    if (hops > MaxHops)
        Fail(ELOOP);
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) {
        const int error = errno;
        // A name ending in '/' can only be a folder.
        if (error != ENOENT || LastPart(path).empty())
            Fail(error);
        OpenReplacement(path, false, 0, 0, 0);
        return;
    }
    if (S_ISLNK(status.st_mode)) {
        // The size lstat gives can be 0 or out of date: grow until it fits.
        std::string link(std::size_t(status.st_size > 0 ? status.st_size : 255) + 1, '\0');
        ssize_t length = 0;
        while ((length = readlink(path.c_str(), link.data(), link.size())) >= 0 && std::size_t(length) >= link.size())
            link.resize(link.size() * 2);
        if (length < 0)
            Fail(errno);
        link.resize(std::size_t(length));
        OpenTarget(link.starts_with('/') ? link : Folder(path) + "/" + link, hops + 1);
        return;
    }
    if (S_ISDIR(status.st_mode))
        Fail(EISDIR);
    if (S_ISREG(status.st_mode)) {
        // Replacing needs only the folder's permission, but a file that the
        // user may not write is not the user's to replace, as with the
        // shell's redirection.
        if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
            Fail(errno);
        OpenReplacement(path, true, status.st_mode & 07777, status.st_uid, status.st_gid);
    }
    else
        OpenAsItStands(path, hops);
}

void OutputFile::OpenReplacement(const std::string& path, bool exists, mode_t mode, uid_t uid, gid_t gid)
{
    target_ = path;
    const std::string folder = Folder(path) + "/";
    // A leading dot keeps the temporary out of plain listings; a name that
    // would be too long for the folder falls back to a fixed stem.
    const std::string base = LastPart(path);
    const std::string stem = "." + (base.size() <= 200 ? base : std::string("equitide-cli")) + ".";
    std::random_device seed;
    std::mt19937_64 random(seed());
    const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        std::string name = folder + stem;
        for (int k = 0; k < 8; ++k)
            name += letters[random() % (sizeof letters - 1)];
        // A new file gets 0666 less the umask, like any file the shell makes;
        // a replacement starts private and gets the old file's mode below.
        fd_ = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, exists ? 0600 : 0666);
        if (fd_ >= 0)
            temporary_ = name;
        else if (errno != EEXIST)
            Fail(errno);
    }
    if (fd_ < 0)
        Fail(EEXIST);
    if (!exists)
        return;
    // The old owner where the process may set it (root may; others may keep
    // their own file's group), then the old mode: a change of owner clears
    // the set-user-ID and set-group-ID bits.
    if (uid != geteuid() || gid != getegid()) {
        if (fchown(fd_, uid, gid) != 0) {
            if (errno != EPERM)
                Fail(errno);
            if (fchown(fd_, uid_t(-1), gid) != 0 && errno != EPERM)
                Fail(errno);
        }
    }
    if (fchmod(fd_, mode) != 0)
        Fail(errno);
}

void OutputFile::OpenAsItStands(const std::string& path, int hops)
{
    target_ = path;
    struct stat status {};
    if (lstat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode)) {
        // A socket cannot be opened; it is connected to.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof address.sun_path)
            Fail(ENAMETOOLONG);
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0)
            Fail(errno);
        if (connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            Fail(errno);
        return;
    }
    // No O_CREAT and no O_TRUNC: the thing is written as it is. A FIFO waits
    // here for its reader, as it does for any writer.
    fd_ = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0)
        Fail(errno);
    if (fstat(fd_, &status) != 0)
        Fail(errno);
    // Replaced by something else between the look and the open: look again,
    // rather than write into the middle of a regular file.
    if (S_ISREG(status.st_mode) || S_ISDIR(status.st_mode)) {
        close(fd_);
        fd_ = -1;
        OpenTarget(path, hops + 1);
        return;
    }
    syncOnClose_ = S_ISBLK(status.st_mode);
}

void OutputFile::Write(std::string_view bytes)
{
    if (IsStandardOutput()) {
        WriteStandardOutput(bytes);
        return;
    }
    if (const int error = WriteAll(fd_, bytes))
        Fail(error);
}

void OutputFile::Commit()
{
    if (IsStandardOutput())
        return;
    if ((!temporary_.empty() || syncOnClose_) && fsync(fd_) != 0)
        Fail(errno);
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0 && errno != EINTR)
        Fail(errno);
    if (temporary_.empty())
        return;
    if (rename(temporary_.c_str(), target_.c_str()) != 0)
        Fail(errno);
    temporary_.clear();
    // The new name itself on disk; a folder that cannot be synced (some
    // file systems refuse) leaves the file in place all the same.
    const int folder = open(Folder(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
}

} // namespace equitide::cli
