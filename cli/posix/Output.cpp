// A picture file being written on POSIX: the steps of each kind of target
// (listed in Target.h) at the first bytes, the writes, the commit and a
// failure.
#include "OutputFile.h"

#include "Leftovers.h"
#include "Target.h"
#include "Temporary.h"
#include "Write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>

namespace equitide::cli {

using namespace posix;

namespace {

class PictureFile final : public OutputFile::File {
public:
    explicit PictureFile(std::string name);
    ~PictureFile() override;
    PictureFile(const PictureFile&) = delete;
    PictureFile& operator=(const PictureFile&) = delete;

    bool IsStandardOutput() const override { return target_.kind == Kind::StandardOutput; }
    void Write(std::string_view bytes) override;
    void Commit() override;

private:
    [[noreturn]] void Fail(int error);
    void Begin();
    void MakeThroughLink();
    void Discard();

    std::string name_; // as the user gave it, for messages
    Target target_;
    bool begun_ = false; // the first bytes, or a commit of none, have come
    // Replaced: the temporary's name in the target's folder while it exists.
    std::string temporary_;
    // ThroughLink: the empty file the kernel made through the link, while the
    // picture has not replaced it; removed again on a failure.
    std::optional<struct stat> made_;
};

PictureFile::PictureFile(std::string name) : name_(std::move(name))
{
    if (const int error = Look(name_, target_))
        Fail(error);
}

PictureFile::~PictureFile() { Discard(); }

// Removes what the write has made and not put in place: the temporary, and
// an empty file made through a link if it is still the one.
void PictureFile::Discard()
{
    const SignalsBlocked blocked;
    if (!temporary_.empty())
        unlinkat(target_.Folder(), temporary_.c_str(), 0);
    temporary_.clear();
    if (made_) {
        struct stat now {};
        if (fstatat(target_.Folder(), target_.base.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(now, *made_)
            && now.st_size == 0)
            unlinkat(target_.Folder(), target_.base.c_str(), 0);
        made_.reset();
    }
    ForgetAll(blocked);
}

void PictureFile::Fail(int error)
{
    if (target_.fd >= 0)
        close(target_.fd);
    target_.fd = -1;
    Discard();
    throw WriteError(CannotWrite(name_, Reason(error)));
}

// As the shell's redirection does: the kernel makes the file that the link
// names, and the picture then replaces it there. A signal waits until the
// file is known, so that it can be removed.
void PictureFile::MakeThroughLink()
{
    const SignalsBlocked blocked;
    const int made = openat(target_.parent, target_.base.c_str(),
                            O_WRONLY | O_CREAT | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0666);
    if (made < 0)
        Fail(errno);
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
        target_.fd = made;
        fcntl(target_.fd, F_SETFL, fcntl(target_.fd, F_GETFL) & ~O_NONBLOCK);
        target_.kind = Kind::InPlace;
        return;
    }
    close(made);
    target_.kind = Kind::Replaced;
    target_.located = folder;
    target_.base = base;
    target_.old = status;
    if (status.st_size == 0) {
        made_ = status;
        Note(blocked, Leftover::MadeFile, folder, base);
    }
}

// The first bytes, or the commit of none, make what they go to: the
// temporary, or the file itself cut to nothing.
void PictureFile::Begin()
{
    if (begun_)
        return;
    begun_ = true;
    if (target_.kind == Kind::ThroughLink)
        MakeThroughLink();
    if (target_.kind == Kind::Replaced) {
        const struct stat* old = target_.old ? &*target_.old : nullptr;
        if (const int error = MakeTemporary(target_.Folder(), target_.base, old, target_.fd, temporary_))
            Fail(error);
    } else if (target_.kind == Kind::InPlace && ftruncate(target_.fd, 0) != 0) {
        Fail(errno);
    }
}

void PictureFile::Write(std::string_view bytes)
{
    Begin();
    if (const int error = WriteAll(target_.fd, bytes))
        Fail(error);
}

void PictureFile::Commit()
{
    Begin();
    const Kind kind = target_.kind;
    if ((kind == Kind::Replaced || kind == Kind::InPlace || kind == Kind::BlockDevice) && fsync(target_.fd) != 0)
        Fail(errno);
    if (close(std::exchange(target_.fd, -1)) != 0 && errno != EINTR)
        Fail(errno);
    if (kind != Kind::Replaced)
        return;
    {
        const SignalsBlocked blocked;
        if (renameat(target_.Folder(), temporary_.c_str(), target_.Folder(), target_.base.c_str()) != 0)
            Fail(errno);
        temporary_.clear();
        made_.reset();
        ForgetAll(blocked);
    }
    // The new name itself on disk; a folder that cannot be synced (some
    // file systems refuse) leaves the file in place all the same.
    const int folder = openat(target_.Folder(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
}

} // namespace

std::unique_ptr<OutputFile::File> OpenFile(std::string name) { return std::make_unique<PictureFile>(std::move(name)); }

} // namespace equitide::cli
