#include "Temporary.h"

#include "Leftovers.h"
#include "TemporaryNames.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace equitide::cli::posix {

int MakeTemporary(int folder, const std::string& base, const struct stat* old, int& fd, std::string& name)
{
    TemporaryNames<char> names(base, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    for (int attempt = 0; attempt < TemporaryAttempts && fd < 0; ++attempt) {
        const std::string candidate = names.Next();
        const SignalsBlocked blocked;
        fd = openat(folder, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                    old ? 0600 : 0666);
        if (fd >= 0) {
            name = candidate;
            Note(blocked, Leftover::Temporary, folder, name);
        } else if (errno != EEXIST)
            return errno;
    }
    if (fd < 0)
        return EEXIST;
    if (!old)
        return 0;
    // The old owner where the process may set it (root may; others may keep
    // their own file's group), then the old mode: a change of owner clears
    // the set-user-ID and set-group-ID bits.
    if (old->st_uid != geteuid() || old->st_gid != getegid()) {
        if (fchown(fd, old->st_uid, old->st_gid) != 0) {
            if (errno != EPERM)
                return errno;
            if (fchown(fd, uid_t(-1), old->st_gid) != 0 && errno != EPERM)
                return errno;
        }
    }
    if (fchmod(fd, old->st_mode & 07777) != 0)
        return errno;
    return 0;
}

} // namespace equitide::cli::posix
