/*
 * Loops over write until a buffer is used up or an error comes that retrying cannot cure, and
 * words errno values.
 */
#include "Write.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace equitide::cli::posix {

std::string Reason(int error) { return std::strerror(error); }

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
            // Waits without a time limit rather than spinning; an interrupted poll just leads to
            // another write.
            pollfd ready{fd, POLLOUT, 0};
            if (poll(&ready, 1, -1) < 0 && errno != EINTR)
                return errno;
            continue;
        }
        // A write returning 0 sets no errno, so EIO ends the loop.
        return written < 0 ? errno : EIO;
    }
    return 0;
}

} // namespace equitide::cli::posix
