// Looking at the name given for the picture, once, before the drawing: what
// it is, whether the kernel lets this process write it as the shell's
// redirection would, and which kind of target it is (the kinds in Target.h).
#include "Target.h"

#include "StandardStreams.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace equitide::cli::posix {

namespace {

// The folder part of a path ("." for a bare name) and the last part.
std::string FolderOf(const std::string& path)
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

bool IsStandardOutput(const struct stat& status)
{
    struct stat out {};
    return fstat(STDOUT_FILENO, &out) == 0 && SameFile(out, status);
}

// A socket cannot be opened; it is connected to, by the name as given.
int Connect(Target& target, const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return ENAMETOOLONG;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    target.fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (target.fd < 0)
        return errno;
    if (connect(target.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return errno;
    target.kind = Kind::Stream;
    return 0;
}

// A FIFO or a device, base in the target's folder: opened with flags (a
// FIFO waits here for its reader, as it does for any writer) to be written
// as it stands.
int OpenAsItStands(Target& target, const std::string& base, int flags)
{
    target.fd = openat(target.Folder(), base.c_str(), flags, 0666);
    if (target.fd < 0)
        return errno == ELOOP ? Raced : errno;
    struct stat now {};
    if (fstat(target.fd, &now) != 0)
        return errno;
    if (S_ISREG(now.st_mode) || S_ISDIR(now.st_mode))
        return Raced;
    target.kind = S_ISBLK(now.st_mode) ? Kind::BlockDevice : Kind::Stream;
    return 0;
}

// What stands at base in the target's folder, with the given status: its
// kind, or why it is refused.
int Place(Target& target, const std::string& path, const std::string& base, const struct stat& status)
{
    if (IsStandardOutput(status)) {
        target.kind = Kind::StandardOutput;
        return 0;
    }
    if (S_ISDIR(status.st_mode))
        return EISDIR;
    if (S_ISSOCK(status.st_mode))
        return Connect(target, path);
    // Opened as the shell's redirection opens, with O_CREAT but without
    // truncating: the kernel checks the permission and its rules for files
    // in shared sticky folders. A name that no longer holds what was looked
    // at is looked at again.
    const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
    const int folder = target.Folder();
    if (!S_ISREG(status.st_mode))
        return OpenAsItStands(target, base, flags);
    const int probe = openat(folder, base.c_str(), flags | O_NONBLOCK, 0666);
    if (probe < 0)
        return errno == ELOOP ? Raced : errno;
    struct stat now {};
    const bool same = fstat(probe, &now) == 0 && SameFile(now, status);
    if (!same) {
        close(probe);
        return Raced;
    }
    // A file the user may write where it cannot be replaced: rewritten in
    // place, as the shell's redirection rewrites it (so a failure can leave
    // it cut short). It cannot be replaced in a folder the user may not
    // write, nor in a sticky folder (such as /tmp) where neither the file nor
    // the folder is the user's: there the kernel lets only their owners, and
    // root, take the name away.
    if (faccessat(folder, ".", W_OK | X_OK, AT_EACCESS) != 0 || StickyForOthers(folder, status)) {
        target.fd = probe;
        fcntl(target.fd, F_SETFL, fcntl(target.fd, F_GETFL) & ~O_NONBLOCK);
        target.kind = Kind::InPlace;
        return 0;
    }
    close(probe);
    target.kind = Kind::Replaced;
    target.base = base;
    target.old = status;
    return 0;
}

// One look at name: 0, an errno, or Raced.
int LookOnce(const std::string& name, Target& target)
{
    // A name of one of the process's own descriptors means the caller's
    // descriptor: one the caller did not hand over is refused, as the
    // shell's redirection refuses it, and standard error is the real one
    // that the tool holds while it keeps the libraries' messages.
    std::string path = name;
    if (const int fd = DescriptorNamed(name); fd >= 0) {
        if (!CallerHad(fd))
            return EBADF;
        if (fd == STDERR_FILENO && HeldStandardError() >= 0)
            path = "/proc/self/fd/" + std::to_string(HeldStandardError());
    }
    const std::string base = LastPart(path);
    // A name that can only be a folder: refused with what the kernel says to
    // the shell's redirection (it makes no file of such a name).
    if (base.empty() || base == "." || base == "..") {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd < 0)
            return errno;
        close(fd);
        return EISDIR;
    }
    target.parent = open(FolderOf(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (target.parent < 0)
        return errno;
    struct stat status {};
    if (fstatat(target.parent, base.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT)
            return errno;
        target.kind = Kind::Replaced;
        target.base = base;
        // Reported now, before the work, rather than after the drawing.
        return faccessat(target.parent, ".", W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
    }
    if (!S_ISLNK(status.st_mode))
        return Place(target, path, base, status);
    // A symbolic link is followed by the kernel, never by reading its text
    // here: so the kernel's rules for links planted in shared folders apply,
    // exactly as to the shell's redirection.
    const int reachedFd = openat(target.parent, base.c_str(), O_PATH | O_CLOEXEC);
    if (reachedFd < 0) {
        if (errno != ENOENT)
            return errno;
        // A link to a missing file: the file is made through the link when
        // the picture is ready.
        target.kind = Kind::ThroughLink;
        target.base = base;
        return 0;
    }
    struct stat reached {};
    if (fstat(reachedFd, &reached) != 0) {
        const int error = errno;
        close(reachedFd);
        return error;
    }
    if (IsStandardOutput(reached)) {
        close(reachedFd);
        target.kind = Kind::StandardOutput;
        return 0;
    }
    if (S_ISDIR(reached.st_mode) || S_ISSOCK(reached.st_mode)) {
        close(reachedFd);
        return Place(target, path, base, reached);
    }
    if (!S_ISREG(reached.st_mode)) {
        // A FIFO, a device or a pipe (/dev/stdout, /dev/fd/N): opened through
        // the link, as the shell opens it, and written as it stands.
        close(reachedFd);
        return OpenAsItStands(target, base, O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC);
    }
    int folder = -1;
    std::string finalBase;
    const int error = Locate(reachedFd, reached, folder, finalBase);
    close(reachedFd);
    if (error == Raced)
        return Raced;
    if (error != 0) {
        // The kernel gives no name for where the link led (no /proc, or a
        // path longer than a name may be): the file is rewritten in place,
        // opened through the link as the shell opens it.
        target.fd = openat(target.parent, base.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
        if (target.fd < 0)
            return errno;
        struct stat now {};
        if (fstat(target.fd, &now) != 0 || !SameFile(now, reached))
            return Raced;
        target.kind = Kind::InPlace;
        return 0;
    }
    target.located = folder;
    return Place(target, path, finalBase, reached);
}

} // namespace

void Target::Close()
{
    if (fd >= 0)
        close(fd);
    if (located >= 0)
        close(located);
    if (parent >= 0)
        close(parent);
    kind = Kind::StandardOutput;
    parent = located = fd = -1;
    base.clear();
    old.reset();
}

int Look(const std::string& name, Target& target)
{
    if (name == "-") {
        target.kind = Kind::StandardOutput;
        return 0;
    }
    // Another program may change the names while they are looked at; a few
    // looks again, then its reason.
    for (int attempt = 0;; ++attempt) {
        const int error = LookOnce(name, target);
        if (error == 0)
            return 0;
        target.Close();
        if (error != Raced)
            return error;
        if (attempt == 10)
            return EAGAIN;
    }
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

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
    const std::string folders = FolderOf(path);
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

} // namespace equitide::cli::posix
