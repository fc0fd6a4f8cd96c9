#include "Temporary.h"

#include "Leftovers.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string_view>

namespace equitide::cli::posix {

int MakeTemporary(int folder, const std::string& base, const struct stat* old, int& fd, std::string& name)
{
    std::string stem = ".";
    stem += base.size() <= 200 ? std::string_view(base) : std::string_view("equitide-cli");
    stem += '.';
    std::random_device seed;
    std::mt19937_64 random(seed());
    const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        std::string candidate = stem;
        for (int k = 0; k < 8; ++k)
            candidate += letters[random() % (sizeof letters - 1)];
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
