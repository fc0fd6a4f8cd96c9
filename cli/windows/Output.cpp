// A picture file being written on Windows: the steps of each kind of target
// (listed in Target.h) at the first bytes, the writes, the commit and a
// failure. The picture goes to a temporary that replaces the old file in one
// step, so that a reader never sees a partial file and a failure leaves the
// old one untouched; a file that another program holds open (a viewer that
// shows it) is replaced too wherever Windows allows it (Replace.h).
#include "OutputFile.h"

#include "Leftovers.h"
#include "Replace.h"
#include "Target.h"
#include "Temporary.h"
#include "Text.h"
#include "Write.h"

#include <windows.h>

#include <utility>

namespace equitide::cli {

using namespace windows;

namespace {

class PictureFile final : public OutputFile::File {
public:
    explicit PictureFile(std::string name) : name_(std::move(name))
    {
        if (const DWORD error = Look(name_, target_))
            Fail(error);
    }

    ~PictureFile() override { Discard(); }
    PictureFile(const PictureFile&) = delete;
    PictureFile& operator=(const PictureFile&) = delete;

    bool IsStandardOutput() const override { return target_.kind == Kind::StandardOutput; }

    void Write(std::string_view bytes) override
    {
        Begin();
        if (const DWORD error = WriteAll(target_.handle, bytes))
            Fail(error);
    }

    void Commit() override
    {
        Begin();
        const bool replaced = target_.kind == Kind::Replaced;
        if (replaced && !FlushFileBuffers(target_.handle))
            Fail(GetLastError());
        CloseHandle(target_.handle);
        target_.handle = INVALID_HANDLE_VALUE;
        if (!replaced)
            return;
        if (const DWORD error = Replace(target_, temporary_, keptAs_))
            Fail(WhyNotFound(target_.wide, error));
        ForgetTemporary();
        temporary_.clear();
    }

private:
    [[noreturn]] void Fail(DWORD error)
    {
        Discard();
        std::string message = CannotWrite(name_, ReasonFor(error));
        if (!keptAs_.empty())
            message += " (the old file is kept as " + Printable(Narrow(keptAs_)) + ")";
        throw WriteError(message);
    }

    // Closes what is open and removes the temporary, if it is there.
    void Discard()
    {
        if (target_.handle != INVALID_HANDLE_VALUE)
            CloseHandle(target_.handle);
        target_.handle = INVALID_HANDLE_VALUE;
        if (!temporary_.empty()) {
            DeleteFileW(temporary_.c_str());
            ForgetTemporary();
            temporary_.clear();
        }
    }

    // The temporary, beside the name, made at the first write.
    void Begin()
    {
        if (target_.handle != INVALID_HANDLE_VALUE)
            return;
        WatchInterrupts();
        DWORD error = 0;
        std::wstring name;
        target_.handle = MakeBeside(target_.folder, target_.base, name, GENERIC_WRITE | DELETE, error);
        if (target_.handle == INVALID_HANDLE_VALUE)
            Fail(error == ERROR_FILE_EXISTS ? error : WhyNotFound(target_.wide, error));
        temporary_ = name;
        NoteTemporary(temporary_);
    }

    std::string name_;       // as the user gave it, for messages
    Target target_;          // the handle: the Stream's, or the temporary from the first bytes on
    std::wstring temporary_; // the temporary's full name while it exists
    std::wstring keptAs_;    // where the old file is, should it not get back
};

} // namespace

std::unique_ptr<OutputFile::File> OpenFile(std::string name) { return std::make_unique<PictureFile>(std::move(name)); }

} // namespace equitide::cli
