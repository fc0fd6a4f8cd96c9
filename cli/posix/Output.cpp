#include "Output.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <dirent.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>
#include <vector>

namespace equitide::cli {

namespace {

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

// The descriptors the caller handed over, in ascending order, as they were
// before the tool opened anything: a name such as /dev/fd/4 stands for the
// caller's descriptor 4, never for one the tool opened itself.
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

bool CallerHad(int fd) { return std::binary_search(callerDescriptors.begin(), callerDescriptors.end(), fd); }

// The descriptor that a name stands for when it is one of the kernel's names
// of the process's own descriptors (/dev/fd/N, /dev/stdin, /dev/stdout,
// /dev/stderr, /proc/self/fd/N and the like), read from the name as given;
// -1 for every other name.
int DescriptorNamed(const std::string& name)
{
    // The name with repeated slashes and "." parts taken out.
    std::string path;
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t end = std::min(name.find('/', i), name.size());
        const std::string part = name.substr(i, end - i);
        if (!part.empty() && part != ".")
            path += "/" + part;
        i = end + 1;
    }
    if (name.empty() || name[0] != '/')
        return -1;
    if (path == "/dev/stdin")
        return STDIN_FILENO;
    if (path == "/dev/stdout")
        return STDOUT_FILENO;
    if (path == "/dev/stderr")
        return STDERR_FILENO;
    std::string number;
    for (const std::string& prefix :
         {std::string("/dev/fd/"), std::string("/proc/self/fd/"), std::string("/proc/thread-self/fd/"),
          "/proc/" + std::to_string(getpid()) + "/fd/"})
        if (path.compare(0, prefix.size(), prefix) == 0)
            number = path.substr(prefix.size());
    if (number.empty() || number.size() > 9 || number.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    return std::atoi(number.c_str());
}

} // namespace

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

namespace {

// A temporary file that a signal must not leave behind: the folder it is in
// and its name there, or -1 while there is none. Written only while the
// signals below are blocked; read by their handler.
volatile sig_atomic_t pendingFolder = -1;
char pendingName[256];
// The same for a file made empty through a dangling link and not yet
// replaced by the picture.
volatile sig_atomic_t madeFolder = -1;
char madeName[256];

// The signals whose usual action ends the process and that may come from
// outside at any moment: the terminal's, kill's, timers', the limit of CPU
// time and the real-time ones. (SIGKILL cannot be caught; the program's own
// faults, SIGSEGV and the like, keep their usual action.)
constexpr std::size_t MostEndingSignals = 96;

struct EndingSignals {
    int list[MostEndingSignals];
    std::size_t count = 0;
    sigset_t set;

    EndingSignals()
    {
        sigemptyset(&set);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                                 SIGXCPU, SIGIO, SIGPWR,
#ifdef SIGSTKFLT
                                 SIGSTKFLT,
#endif
             })
            Add(signal);
        for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
            Add(signal);
    }
    void Add(int signal)
    {
        if (count < std::size(list)) {
            list[count++] = signal;
            sigaddset(&set, signal);
        }
    }
};

const EndingSignals& Ending()
{
    static const EndingSignals signals;
    return signals;
}

struct sigaction previousActions[MostEndingSignals];
struct sigaction previousFileSizeAction;
bool handlersInstalled = false;

// Async-signal-safe: removes what the write left, then ends the process by
// the same signal with its usual action, so that the caller sees the signal.
void RemoveAndEnd(int signal)
{
    if (pendingFolder >= 0)
        unlinkat(pendingFolder, pendingName, 0);
    if (madeFolder >= 0)
        unlinkat(madeFolder, madeName, 0);
    struct sigaction usual {};
    usual.sa_handler = SIG_DFL;
    sigemptyset(&usual.sa_mask);
    sigaction(signal, &usual, nullptr);
    // Blocked while the handler runs: delivered, with the usual action, as
    // soon as it returns.
    raise(signal);
}

// Blocks the ending signals for the life of the object, so that the files a
// handler would remove and the file system change together.
class SignalsBlocked {
public:
    SignalsBlocked() { sigprocmask(SIG_BLOCK, &Ending().set, &previous_); }
    ~SignalsBlocked() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;

private:
    sigset_t previous_;
};

// Called with the signals blocked. A signal that the caller ignores (nohup)
// stays ignored. A file-size limit (SIGXFSZ, whose usual action ends the
// process at once) is ignored meanwhile, so that the write that goes past
// it fails with EFBIG and is reported like any other failed write.
void InstallHandlers()
{
    if (handlersInstalled)
        return;
    const EndingSignals& ending = Ending();
    for (std::size_t i = 0; i < ending.count; ++i) {
        sigaction(ending.list[i], nullptr, &previousActions[i]);
        if (previousActions[i].sa_handler == SIG_IGN)
            continue;
        struct sigaction remove {};
        remove.sa_handler = RemoveAndEnd;
        remove.sa_mask = ending.set;
        sigaction(ending.list[i], &remove, nullptr);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &previousFileSizeAction);
    handlersInstalled = true;
}

void RestoreHandlers()
{
    if (!handlersInstalled)
        return;
    const EndingSignals& ending = Ending();
    for (std::size_t i = 0; i < ending.count; ++i)
        sigaction(ending.list[i], &previousActions[i], nullptr);
    sigaction(SIGXFSZ, &previousFileSizeAction, nullptr);
    handlersInstalled = false;
}

void Remember(volatile sig_atomic_t& folder, char (&name)[256], int dir, const std::string& entry)
{
    folder = -1;
    std::memcpy(name, entry.c_str(), std::min(entry.size() + 1, sizeof name));
    name[sizeof name - 1] = '\0';
    folder = dir;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The kernel's name for what fd refers to, split into its folder, opened, and
// its last part, checked to still name fd's file. Reading the name the kernel
// keeps for an open file (never a link's text) finds where a followed link
// led, so that the file is replaced in its own folder. Returns 0, an errno,
// or Raced when the name no longer leads to fd's file.
constexpr int Raced = -1;

int Locate(int fd, const struct stat& file, int& folder, std::string& base)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    std::string path(256, '\0');
    ssize_t length = 0;
    while ((length = readlink(self.c_str(), path.data(), path.size())) >= 0 && std::size_t(length) >= path.size())
        path.resize(path.size() * 2);
    if (length < 0)
        return errno;
    path.resize(std::size_t(length));
    // Not a name in this file system's tree (another root, a removed file).
    if (!path.starts_with('/'))
        return Raced;
    // Opened a folder at a time from the root, never following a link: a
    // path longer than the system's limit works too, and a folder swapped for
    // a link on the way is noticed.
    int dir = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return errno;
    const std::string folders = Folder(path);
    for (std::size_t at = 1; at < folders.size();) {
        const std::size_t end = std::min(folders.find('/', at), folders.size());
        const std::string part = folders.substr(at, end - at);
        at = end + 1;
        if (part.empty())
            continue;
        const int next = openat(dir, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int error = errno;
        close(dir);
        if (next < 0)
            return error == ENOENT || error == ELOOP || error == ENOTDIR ? Raced : error;
        dir = next;
    }
    struct stat named {};
    if (fstatat(dir, LastPart(path).c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(named, file)) {
        close(dir);
        return Raced;
    }
    folder = dir;
    base = LastPart(path);
    return 0;
}

// Whether the sticky rule keeps this process from renaming over or removing
// the file with the given status in folder: the folder is sticky, and
// neither it nor the file is the process's, and the process is not root
// (which may, by its CAP_FOWNER).
bool StickyForOthers(int folder, const struct stat& file)
{
    struct stat dir {};
    if (fstat(folder, &dir) != 0 || !(dir.st_mode & S_ISVTX))
        return false;
    const uid_t me = geteuid();
    return me != 0 && file.st_uid != me && dir.st_uid != me;
}

} // namespace

class OutputFile::File {
public:
    explicit File(std::string name);
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // "-", or a name that leads to the file or pipe that is standard output
    // already (/dev/stdout, or the file the shell redirected it to).
    bool IsStandardOutput() const { return name_ == "-" || standardOutput_; }
    void Write(std::string_view bytes);
    void Commit();

private:
    [[noreturn]] void Fail(int error);
    int Resolve();
    int Place(int folder, const std::string& base, const struct stat& status);
    int Connect();
    int OpenAsItStands(int folder, const std::string& base, int flags);
    static bool IsStandardOutput(const struct stat& status);
    void MakeTemporary();
    void Begin();
    void Discard();
    void Reset();

    std::string name_;      // as the user gave it, for messages
    std::string path_;      // what is opened for it
    int parent_ = -1;       // the folder of the name as given
    int folder_ = -1;       // the folder the replacement is made in
    std::string base_;      // the replaced name in folder_ (or, through a
                            // dangling link, the link's name in parent_)
    std::string temporary_; // in folder_, non-empty while it exists
    bool replace_ = false;  // written to a temporary that replaces base_
    bool exists_ = false;   // base_ holds a file whose mode and owner stay
    bool dangling_ = false; // the name is a link to a missing file
    bool madeEmpty_ = false; // that file was made empty, and is removed on failure
    struct stat made_ {};
    mode_t mode_ = 0;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    int fd_ = -1;
    bool syncOnClose_ = false;
    bool inPlace_ = false;   // fd_ is the file itself, cut to nothing at the first write
    bool truncated_ = false;
    bool standardOutput_ = false;
};

OutputFile::File::File(std::string name) : name_(std::move(name))
{
    if (IsStandardOutput())
        return;
    // Another program may change the names while they are looked at; a few
    // looks again, then its reason.
    for (int attempt = 0;; ++attempt) {
        const int error = Resolve();
        if (error == 0)
            return;
        Reset();
        if (error != Raced)
            Fail(error);
        if (attempt == 10)
            Fail(EAGAIN);
    }
}

OutputFile::File::~File()
{
    Discard();
    Reset();
}

void OutputFile::File::Reset()
{
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    if (folder_ >= 0 && folder_ != parent_)
        close(folder_);
    if (parent_ >= 0)
        close(parent_);
    folder_ = parent_ = -1;
    replace_ = exists_ = dangling_ = madeEmpty_ = syncOnClose_ = inPlace_ = truncated_ = standardOutput_ = false;
}

void OutputFile::File::Discard()
{
    const SignalsBlocked blocked;
    if (!temporary_.empty())
        unlinkat(folder_, temporary_.c_str(), 0);
    temporary_.clear();
    pendingFolder = -1;
    // An empty file made through a dangling link, if it is still the one.
    if (madeEmpty_) {
        struct stat now {};
        if (fstatat(folder_, base_.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == made_.st_dev
            && now.st_ino == made_.st_ino && now.st_size == 0)
            unlinkat(folder_, base_.c_str(), 0);
        madeEmpty_ = false;
    }
    madeFolder = -1;
    RestoreHandlers();
}

void OutputFile::File::Fail(int error)
{
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    Discard();
    throw WriteError("cannot write " + Printable(name_) + ": " + Reason(error));
}

int OutputFile::File::Resolve()
{
    // A name of one of the process's own descriptors means the caller's
    // descriptor: one the caller did not hand over is refused, as the
    // shell's redirection refuses it, and standard error is the real one
    // that the tool holds while it keeps the libraries' messages.
    path_ = name_;
    if (const int fd = DescriptorNamed(name_); fd >= 0) {
        if (!CallerHad(fd))
            return EBADF;
        if (fd == STDERR_FILENO && heldError >= 0)
            path_ = "/proc/self/fd/" + std::to_string(heldError);
    }
    const std::string base = LastPart(path_);
    // A name that can only be a folder: refused with what the kernel says to
    // the shell's redirection (it makes no file of such a name).
    if (base.empty() || base == "." || base == "..") {
        const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd < 0)
            return errno;
        close(fd);
        return EISDIR;
    }
    parent_ = open(Folder(path_).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (parent_ < 0)
        return errno;
    struct stat status {};
    if (fstatat(parent_, base.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT)
            return errno;
        folder_ = parent_;
        base_ = base;
        replace_ = true;
        // Reported now, before the work, rather than after the drawing.
        return faccessat(folder_, ".", W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
    }
    if (!S_ISLNK(status.st_mode))
        return Place(parent_, base, status);
    // A symbolic link is followed by the kernel, never by reading its text
    // here: so the kernel's rules for links planted in shared folders apply,
    // exactly as to the shell's redirection.
    const int target = openat(parent_, base.c_str(), O_PATH | O_CLOEXEC);
    if (target < 0) {
        if (errno != ENOENT)
            return errno;
        // A link to a missing file: the file is made through the link when
        // the picture is ready.
        base_ = base;
        dangling_ = replace_ = true;
        return 0;
    }
    struct stat reached {};
    if (fstat(target, &reached) != 0) {
        const int error = errno;
        close(target);
        return error;
    }
    if (IsStandardOutput(reached)) {
        close(target);
        standardOutput_ = true;
        return 0;
    }
    if (S_ISDIR(reached.st_mode) || S_ISSOCK(reached.st_mode)) {
        close(target);
        return Place(parent_, base, reached);
    }
    if (!S_ISREG(reached.st_mode)) {
        // A FIFO, a device or a pipe (/dev/stdout, /dev/fd/N): opened through
        // the link, as the shell opens it, and written as it stands.
        close(target);
        return OpenAsItStands(parent_, base, O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC);
    }
    int folder = -1;
    std::string finalBase;
    const int error = Locate(target, reached, folder, finalBase);
    close(target);
    if (error == Raced)
        return Raced;
    if (error != 0) {
        // The kernel gives no name for where the link led (no /proc, or a
        // path longer than a name may be): the file is rewritten in place,
        // opened through the link as the shell opens it.
        fd_ = openat(parent_, base.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd_ < 0)
            return errno;
        struct stat now {};
        if (fstat(fd_, &now) != 0 || !SameFile(now, reached))
            return Raced;
        inPlace_ = syncOnClose_ = true;
        return 0;
    }
    folder_ = folder;
    return Place(folder_, finalBase, reached);
}

int OutputFile::File::Place(int folder, const std::string& base, const struct stat& status)
{
    if (IsStandardOutput(status)) {
        standardOutput_ = true;
        return 0;
    }
    if (S_ISDIR(status.st_mode))
        return EISDIR;
    if (S_ISSOCK(status.st_mode))
        return Connect();
    // Opened as the shell's redirection opens, with O_CREAT but without
    // truncating: the kernel checks the permission and its rules for files
    // in shared sticky folders. A name that no longer holds what was looked
    // at is looked at again.
    const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
    if (S_ISREG(status.st_mode)) {
        const int probe = openat(folder, base.c_str(), flags | O_NONBLOCK, 0666);
        if (probe < 0)
            return errno == ELOOP ? Raced : errno;
        struct stat now {};
        const bool same = fstat(probe, &now) == 0 && SameFile(now, status);
        if (!same) {
            close(probe);
            return Raced;
        }
        // A file the user may write where it cannot be replaced: rewritten
        // in place, as the shell's redirection rewrites it (so a failure can
        // leave it cut short). It cannot be replaced in a folder the user may
        // not write, nor in a sticky folder (such as /tmp) where neither the
        // file nor the folder is the user's: there the kernel lets only
        // their owners, and root, take the name away.
        if (faccessat(folder, ".", W_OK | X_OK, AT_EACCESS) != 0 || StickyForOthers(folder, status)) {
            fd_ = probe;
            fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
            inPlace_ = syncOnClose_ = true;
            return 0;
        }
        close(probe);
        folder_ = folder;
        base_ = base;
        replace_ = exists_ = true;
        mode_ = status.st_mode & 07777;
        uid_ = status.st_uid;
        gid_ = status.st_gid;
        return 0;
    }
    return OpenAsItStands(folder, base, flags);
}

// A FIFO or a device is written as it stands; a FIFO waits here for its
// reader, as it does for any writer.
int OutputFile::File::OpenAsItStands(int folder, const std::string& base, int flags)
{
    fd_ = openat(folder, base.c_str(), flags, 0666);
    if (fd_ < 0)
        return errno == ELOOP ? Raced : errno;
    struct stat now {};
    if (fstat(fd_, &now) != 0)
        return errno;
    if (S_ISREG(now.st_mode) || S_ISDIR(now.st_mode))
        return Raced;
    syncOnClose_ = S_ISBLK(now.st_mode);
    return 0;
}

bool OutputFile::File::IsStandardOutput(const struct stat& status)
{
    struct stat out {};
    return fstat(STDOUT_FILENO, &out) == 0 && SameFile(out, status);
}

int OutputFile::File::Connect()
{
    // A socket cannot be opened; it is connected to.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path_.size() >= sizeof address.sun_path)
        return ENAMETOOLONG;
    std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return errno;
    if (connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return errno;
    return 0;
}

void OutputFile::File::MakeTemporary()
{
    if (dangling_) {
        // As the shell's redirection does: the kernel makes the file that
        // the link names, and the picture then replaces it there. A signal
        // waits until the file is known, so that it can be removed.
        const SignalsBlocked blocked;
        const int made = openat(parent_, base_.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0666);
        if (made < 0)
            Fail(errno);
        dangling_ = false;
        struct stat status {};
        if (fstat(made, &status) != 0 || !S_ISREG(status.st_mode)) {
            close(made);
            Fail(EAGAIN);
        }
        int folder = -1;
        std::string base;
        if (Locate(made, status, folder, base) != 0) {
            // No name for it can be found (another root, a folder path too
            // long): the new file is written in place, as by the shell.
            fd_ = made;
            fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
            replace_ = false;
            inPlace_ = syncOnClose_ = true;
            return;
        }
        close(made);
        folder_ = folder;
        base_ = base;
        made_ = status;
        madeEmpty_ = status.st_size == 0;
        if (madeEmpty_)
            Remember(madeFolder, madeName, folder_, base_);
        InstallHandlers();
        exists_ = true;
        mode_ = status.st_mode & 07777;
        uid_ = status.st_uid;
        gid_ = status.st_gid;
    }
    // A leading dot keeps the temporary out of plain listings; a name that
    // would be too long for the folder falls back to a fixed stem.
    std::string stem = ".";
    stem += base_.size() <= 200 ? std::string_view(base_) : std::string_view("equitide-cli");
    stem += '.';
    std::random_device seed;
    std::mt19937_64 random(seed());
    const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        std::string name = stem;
        for (int k = 0; k < 8; ++k)
            name += letters[random() % (sizeof letters - 1)];
        const SignalsBlocked blocked;
        // A new file gets 0666 less the umask, like any file the shell makes;
        // a replacement starts private and gets the old file's mode below.
        fd_ = openat(folder_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, exists_ ? 0600 : 0666);
        if (fd_ >= 0) {
            temporary_ = name;
            Remember(pendingFolder, pendingName, folder_, temporary_);
            InstallHandlers();
        } else if (errno != EEXIST)
            Fail(errno);
    }
    if (fd_ < 0)
        Fail(EEXIST);
    if (!exists_)
        return;
    // The old owner where the process may set it (root may; others may keep
    // their own file's group), then the old mode: a change of owner clears
    // the set-user-ID and set-group-ID bits.
    if (uid_ != geteuid() || gid_ != getegid()) {
        if (fchown(fd_, uid_, gid_) != 0) {
            if (errno != EPERM)
                Fail(errno);
            if (fchown(fd_, uid_t(-1), gid_) != 0 && errno != EPERM)
                Fail(errno);
        }
    }
    if (fchmod(fd_, mode_) != 0)
        Fail(errno);
}

// The first bytes, or the commit of none, make what they go to: the
// temporary, or the file itself cut to nothing.
void OutputFile::File::Begin()
{
    if (replace_ && temporary_.empty())
        MakeTemporary();
    if (inPlace_ && !truncated_) {
        truncated_ = true;
        if (ftruncate(fd_, 0) != 0)
            Fail(errno);
    }
}

void OutputFile::File::Write(std::string_view bytes)
{
    if (IsStandardOutput()) {
        WriteStandardOutput(bytes);
        return;
    }
    Begin();
    if (const int error = WriteAll(fd_, bytes))
        Fail(error);
}

void OutputFile::File::Commit()
{
    if (IsStandardOutput())
        return;
    Begin();
    if ((replace_ || syncOnClose_) && fsync(fd_) != 0)
        Fail(errno);
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0 && errno != EINTR)
        Fail(errno);
    if (!replace_)
        return;
    {
        const SignalsBlocked blocked;
        if (renameat(folder_, temporary_.c_str(), folder_, base_.c_str()) != 0)
            Fail(errno);
        temporary_.clear();
        madeEmpty_ = false;
        pendingFolder = -1;
        madeFolder = -1;
        RestoreHandlers();
    }
    // The new name itself on disk; a folder that cannot be synced (some
    // file systems refuse) leaves the file in place all the same.
    const int folder = openat(folder_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
}

OutputFile::OutputFile(std::string name) : file_(std::make_unique<File>(std::move(name))) {}
OutputFile::~OutputFile() = default;
bool OutputFile::IsStandardOutput() const { return file_->IsStandardOutput(); }
void OutputFile::Write(std::string_view bytes) { file_->Write(bytes); }
void OutputFile::Commit() { file_->Commit(); }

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
