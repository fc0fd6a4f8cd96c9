// equitide-cli's output on Windows: standard output in binary (Windows would
// otherwise turn each line feed of a PNG file or a table into CR LF), and
// picture files written to a temporary and renamed over the old one in one
// step, so that a reader never sees a partial file and a failure leaves the
// old one untouched. A file that another program holds open (a viewer that
// shows it) is replaced too wherever Windows allows it; see Replace below.
#include "Output.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace equitide::cli {

namespace {

std::string Narrow(const std::wstring& text)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(std::size_t(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), narrow.data(), n, nullptr, nullptr);
    return narrow;
}

// The system's reasons in the words the POSIX build's messages use, so that
// a message reads the same on both systems; the rest as Windows words them.
std::string Reason(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
    case ERROR_INVALID_DRIVE: return "No such file or directory";
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: return "Permission denied";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    // ReplaceFileW's, when the old file or the new one cannot be moved.
    case ERROR_UNABLE_TO_REMOVE_REPLACED:
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT:
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT_2: return "The file is in use by another program";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return "No space left on device";
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
    case ERROR_NO_UNICODE_TRANSLATION: return "Invalid argument";
    case ERROR_FILENAME_EXCED_RANGE: return "File name too long";
    case ERROR_DIRECTORY: return "Not a directory";
    case ERROR_INVALID_HANDLE: return "Bad file descriptor";
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return "Cannot allocate memory";
    default: break;
    }
    // In the user's language, as UTF-16, for the UTF-8 messages.
    wchar_t* text = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string reason = length > 0 ? Narrow(std::wstring(text, length)) : "error " + std::to_string(error);
    LocalFree(text);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.'))
        reason.pop_back();
    return reason;
}

// Our own codes, for what POSIX names and Windows does not.
constexpr DWORD IsAFolder = 0xE0000001;   // the name is a folder
constexpr DWORD NotAFolder = 0xE0000002;  // a part of the path is a file
constexpr DWORD NameTooLong = 0xE0000003; // a part of the path is too long

std::string ReasonFor(DWORD error)
{
    switch (error) {
    case IsAFolder: return "Is a directory";
    case NotAFolder: return "Not a directory";
    case NameTooLong: return "File name too long";
    default: return Reason(error);
    }
}

bool Separator(wchar_t c) { return c == L'/' || c == L'\\'; }

// Why a path cannot be reached, in POSIX's terms where they differ from
// Windows' "path not found": a part that is a file, or a part longer than a
// name may be.
DWORD WhyNotFound(const std::wstring& path, DWORD error)
{
    std::size_t start = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && !Separator(path[i]))
            continue;
        if (i - start > 255)
            return NameTooLong;
        if (i < path.size() && i > start) {
            const DWORD attributes = GetFileAttributesW(path.substr(0, i).c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
                return NotAFolder;
        }
        start = i + 1;
    }
    return error;
}

// Writes all of bytes; 0 or the system's error.
DWORD WriteAll(HANDLE handle, std::string_view bytes)
{
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return ERROR_INVALID_HANDLE;
    while (!bytes.empty()) {
        const DWORD chunk = bytes.size() > 1u << 30 ? 1u << 30 : DWORD(bytes.size());
        DWORD written = 0;
        if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr))
            return GetLastError();
        if (written == 0)
            return ERROR_WRITE_FAULT;
        bytes.remove_prefix(written);
    }
    return 0;
}

std::wstring Wide(const std::string& text)
{
    if (text.empty())
        return {};
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), nullptr, 0);
    if (n <= 0)
        return {};
    std::wstring wide(std::size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), wide.data(), n);
    return wide;
}

// The temporary that an interrupt (Ctrl+C, the console closed) must not leave
// behind. The handler runs on a thread of its own; the file was opened for
// deletion by others, so deleting it by name removes it once it is closed,
// at the latest when the process ends.
wchar_t pendingName[32768];
std::atomic<bool> pending{false};
// While ReplaceFileW runs, the name that holds the old file (or, before and
// after, an empty file that keeps the name free for it) and the name the old
// file had.
wchar_t pendingBackup[32768];
wchar_t pendingTarget[32768];
std::atomic<bool> backupPending{false};

BOOL WINAPI OnInterrupt(DWORD)
{
    if (pending.load())
        DeleteFileW(pendingName);
    // The old file goes back where its name is free (the replacement stopped
    // half-way); what the backup's name holds otherwise is left over.
    if (backupPending.load() && !MoveFileExW(pendingBackup, pendingTarget, 0))
        DeleteFileW(pendingBackup);
    return FALSE; // and on to the system's handler, which ends the process
}

// Keeps a name for the interrupt handler, if it fits.
bool Remember(const std::wstring& name, wchar_t (&slot)[32768])
{
    if (name.size() >= sizeof slot / sizeof slot[0])
        return false;
    name.copy(slot, name.size());
    slot[name.size()] = L'\0';
    return true;
}

bool SameFile(const BY_HANDLE_FILE_INFORMATION& x, const BY_HANDLE_FILE_INFORMATION& y)
{
    return x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh
           && x.nFileIndexLow == y.nFileIndexLow;
}

bool SameFile(HANDLE a, HANDLE b)
{
    BY_HANDLE_FILE_INFORMATION x{}, y{};
    return GetFileInformationByHandle(a, &x) && GetFileInformationByHandle(b, &y) && SameFile(x, y);
}

// Whether name is the file that info describes.
bool IsFile(const std::wstring& name, const BY_HANDLE_FILE_INFORMATION& info)
{
    HANDLE file = CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION now{};
    const bool same = GetFileInformationByHandle(file, &now) && SameFile(now, info);
    CloseHandle(file);
    return same;
}

// What another program's handle on the file causes for as long as it holds
// it: a viewer showing the picture, a virus scanner or an indexer reading it
// for a moment, another equitide-cli that looks at it before replacing it.
bool HeldByAnother(DWORD error)
{
    switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_UNABLE_TO_REMOVE_REPLACED:
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT:
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT_2: return true;
    default: return false;
    }
}

// The pause before the next try of something another program holds up:
// from 1 ms doubling to 64 ms, and up to as much again at random, so that
// copies of the tool that collided once do not keep colliding.
void Pause(int attempt, std::mt19937_64& random)
{
    const DWORD base = DWORD(1) << std::min(attempt, 6);
    Sleep(base + DWORD(random() % base));
}

// How often each way of replacing the file is tried: with the pauses
// between, at most 1.3 s for the renames and 0.8 s for ReplaceFileW, so that
// the tool never hangs on a file that stays held.
constexpr int RenameAttempts = 16;
constexpr int ReplaceAttempts = 12;

// FileRenameInfoEx and its flags (Windows 10 version 1607 on), which mingw's
// headers declare only for targets newer than the one the build names.
constexpr int FileRenameInfoExClass = 22;
constexpr DWORD RenameReplaceIfExists = 0x1;
constexpr DWORD RenamePosixSemantics = 0x2;
struct RenameInformation {
    DWORD flags;
    HANDLE root;
    DWORD length; // of name in bytes, without its terminating NUL
    wchar_t name[1];
};

// What a system or a file system without POSIX renames answers to one:
// Windows before 10 version 1607, FAT and exFAT, some network file systems,
// and wine (8 at least).
bool WithoutPosixRename(DWORD error)
{
    return error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION
           || error == ERROR_CALL_NOT_IMPLEMENTED;
}

// Renames from to to with POSIX semantics: the name goes to the new file at
// once, also while other programs hold the old one open (sharing it for
// deletion, as viewers do), and they go on reading the old one. 0 or the
// error.
DWORD PosixRename(const std::wstring& from, const std::wstring& to)
{
    HANDLE file = CreateFileW(from.c_str(), DELETE | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError();
    // The full name: the system resolves it as MoveFileExW resolves its own.
    std::wstring target = to;
    if (const DWORD n = GetFullPathNameW(to.c_str(), 0, nullptr, nullptr); n > 0) {
        std::wstring full(n, L'\0');
        const DWORD written = GetFullPathNameW(to.c_str(), n, full.data(), nullptr);
        if (written > 0 && written < n) {
            full.resize(written);
            target = full;
        }
    }
    const std::size_t nameBytes = target.size() * sizeof(wchar_t);
    const std::size_t bytes = offsetof(RenameInformation, name) + nameBytes + sizeof(wchar_t);
    std::vector<std::uint64_t> storage((bytes + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t), 0);
    RenameInformation header{};
    header.flags = RenameReplaceIfExists | RenamePosixSemantics;
    header.length = DWORD(nameBytes);
    std::memcpy(storage.data(), &header, offsetof(RenameInformation, name));
    std::memcpy(reinterpret_cast<char*>(storage.data()) + offsetof(RenameInformation, name), target.c_str(), nameBytes);
    const BOOL renamed =
        SetFileInformationByHandle(file, FILE_INFO_BY_HANDLE_CLASS(FileRenameInfoExClass), storage.data(), DWORD(bytes));
    const DWORD error = renamed ? 0 : GetLastError();
    CloseHandle(file);
    return error;
}

// Renames from over to: with POSIX semantics while the system has them (posix
// is cleared once it is found without), else as MoveFileExW renames, which
// Windows refuses while any program holds the old file open. 0 or the error.
DWORD RenameOver(const std::wstring& from, const std::wstring& to, bool& posix)
{
    if (posix) {
        const DWORD error = PosixRename(from, to);
        if (!WithoutPosixRename(error))
            return error;
        posix = false;
    }
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? 0 : GetLastError();
}

} // namespace

void GuardStandardDescriptors()
{
    // Bytes as they are, on every stream: no CR added, no ^Z read as an end.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    // The messages are UTF-8, and so is what a console shows then; the
    // console's own code page comes back at the exit.
    static const UINT consolePage = GetConsoleOutputCP();
    if (consolePage != 0 && consolePage != CP_UTF8 && SetConsoleOutputCP(CP_UTF8))
        std::atexit([] { SetConsoleOutputCP(consolePage); });
}

void WriteStandardOutput(std::string_view text)
{
    const DWORD error = WriteAll(GetStdHandle(STD_OUTPUT_HANDLE), text);
    if (error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA || error == ERROR_PIPE_NOT_CONNECTED)
        throw ReaderGone{};
    if (error != 0)
        throw WriteError("cannot write standard output: " + Reason(error));
}

// Nothing is held back: every write went to the system at once.
void CloseStandardOutput() {}

// No library of the Windows build prints anything of its own.
void KeepLibraryMessages() {}

void WriteStandardError(std::string_view text) { WriteAll(GetStdHandle(STD_ERROR_HANDLE), text); }

// Windows has no SIGPIPE: the status that a POSIX shell reports for it, so
// that scripts see the same on both systems.
int EndForGoneReader() { return 128 + 13; }

class OutputFile::File {
public:
    explicit File(std::string name) : name_(std::move(name))
    {
        if (name_ == "-")
            return;
        wide_ = Wide(name_);
        if (wide_.empty() || wide_.find(L'\0') != std::wstring::npos)
            Fail(ERROR_INVALID_NAME);
        if (const DWORD why = WhyNotFound(wide_, 0))
            Fail(why);
        const DWORD attributes = GetFileAttributesW(wide_.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            Fail(IsAFolder);
        // A name that can only be a folder, as POSIX says of it.
        if (Separator(wide_.back()))
            Fail(IsAFolder);
        // What stands there now: a device or pipe (NUL, CON, \\.\pipe\...)
        // is written as it stands; standard output by another name is
        // standard output; a file or nothing is replaced.
        HANDLE existing = CreateFileW(wide_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        // One that another program holds without sharing it for writing (a
        // viewer that shares it for reading and deletion) is looked at
        // without writing; whether Windows lets it be replaced, the
        // replacement finds out.
        if (existing == INVALID_HANDLE_VALUE
            && (GetLastError() == ERROR_SHARING_VIOLATION || GetLastError() == ERROR_LOCK_VIOLATION)) {
            existing = CreateFileW(wide_.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (existing != INVALID_HANDLE_VALUE && GetFileType(existing) != FILE_TYPE_DISK) {
                CloseHandle(existing);
                Fail(ERROR_SHARING_VIOLATION);
            }
        }
        if (existing != INVALID_HANDLE_VALUE) {
            if (SameFile(existing, GetStdHandle(STD_OUTPUT_HANDLE))) {
                CloseHandle(existing);
                standardOutput_ = true;
                return;
            }
            if (GetFileType(existing) != FILE_TYPE_DISK) {
                handle_ = existing;
                return;
            }
            CloseHandle(existing);
        } else if (const DWORD error = GetLastError(); error != ERROR_FILE_NOT_FOUND)
            Fail(WhyNotFound(wide_, error));
        replace_ = true;
        // The folder must be there and writable: found out at the first
        // write, when the temporary is made beside the name.
        const std::size_t slash = wide_.find_last_of(L"/\\");
        folder_ = slash == std::wstring::npos ? L"" : wide_.substr(0, slash + 1);
        base_ = slash == std::wstring::npos ? wide_ : wide_.substr(slash + 1);
        if (folder_.size() == 0 && base_.size() >= 2 && base_[1] == L':') { // "C:name"
            folder_ = base_.substr(0, 2);
            base_ = base_.substr(2);
        }
    }

    ~File() { Discard(); }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool IsStandardOutput() const { return name_ == "-" || standardOutput_; }

    void Write(std::string_view bytes)
    {
        if (IsStandardOutput()) {
            WriteStandardOutput(bytes);
            return;
        }
        Begin();
        if (const DWORD error = WriteAll(handle_, bytes))
            Fail(error);
    }

    void Commit()
    {
        if (IsStandardOutput())
            return;
        Begin();
        if (replace_ && !FlushFileBuffers(handle_))
            Fail(GetLastError());
        CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
        if (!replace_)
            return;
        if (const DWORD error = Replace())
            Fail(WhyNotFound(wide_, error));
        pending = false;
        temporary_.clear();
    }

private:
    [[noreturn]] void Fail(DWORD error)
    {
        Discard();
        std::string message = "cannot write " + Printable(name_) + ": " + ReasonFor(error);
        if (!keptAs_.empty())
            message += " (the old file is kept as " + Printable(Narrow(keptAs_)) + ")";
        throw WriteError(message);
    }

    void Discard()
    {
        if (handle_ != INVALID_HANDLE_VALUE)
            CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
        if (!temporary_.empty()) {
            DeleteFileW(temporary_.c_str());
            pending = false;
            temporary_.clear();
        }
    }

    // A new file beside the name, of a name no other has, starting with a
    // dot as on POSIX: the temporary, and the name that ReplaceFileW keeps
    // the old file under. INVALID_HANDLE_VALUE and the error if none can be
    // made.
    HANDLE MakeBeside(std::wstring& made, DWORD access, DWORD& error) const
    {
        std::random_device seed;
        std::mt19937_64 random(seed());
        const wchar_t letters[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
        const std::wstring stem = folder_ + L"." + (base_.size() <= 200 ? base_ : L"equitide-cli") + L".";
        error = ERROR_FILE_EXISTS;
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::wstring name = stem;
            for (int i = 0; i < 8; ++i)
                name += letters[random() % (sizeof letters / sizeof letters[0] - 1)];
            name += L".tmp";
            // Plain attributes: the file keeps them once it is renamed.
            HANDLE file = CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file != INVALID_HANDLE_VALUE) {
                made = name;
                return file;
            }
            if (error = GetLastError(); error != ERROR_FILE_EXISTS)
                return INVALID_HANDLE_VALUE;
        }
        return INVALID_HANDLE_VALUE;
    }

    // The temporary, beside the name, made at the first write.
    void Begin()
    {
        if (handle_ != INVALID_HANDLE_VALUE)
            return;
        static bool handlerInstalled = SetConsoleCtrlHandler(OnInterrupt, TRUE);
        (void)handlerInstalled;
        DWORD error = 0;
        std::wstring name;
        handle_ = MakeBeside(name, GENERIC_WRITE | DELETE, error);
        if (handle_ == INVALID_HANDLE_VALUE)
            Fail(error == ERROR_FILE_EXISTS ? error : WhyNotFound(wide_, error));
        temporary_ = name;
        pending = Remember(temporary_, pendingName);
    }

    // Puts the written temporary in the name's place. Another program may
    // hold the old file open. A POSIX rename (Windows 10 version 1607 and
    // later, on NTFS) replaces it all the same when its holder shares it for
    // deletion, as viewers do. Where the system has none (or the rename is
    // refused), the rename is tried again for a while: a holder of a moment
    // (a virus scanner, another copy of the tool looking at the file) is
    // gone by then. A holder that stays is left to ReplaceFileW, which moves
    // the old file aside while it is held (Windows lets a file shared for
    // deletion be renamed, only not replaced) and the picture into its
    // place. A file held without that sharing cannot be replaced on Windows:
    // the error is reported and the old file stays as it was. 0 or the error.
    DWORD Replace()
    {
        std::random_device seed;
        std::mt19937_64 random(seed());
        bool posix = true;
        DWORD error = 0;
        for (int attempt = 0; attempt < RenameAttempts; ++attempt) {
            if (attempt > 0)
                Pause(attempt - 1, random);
            error = RenameOver(temporary_, wide_, posix);
            if (error == 0 || !HeldByAnother(error))
                return error;
        }
        for (int attempt = 0; attempt < ReplaceAttempts; ++attempt) {
            if (attempt > 0)
                Pause(attempt - 1, random);
            // The old file may be gone meanwhile: another copy of the tool
            // moves it aside for a moment, or has replaced it already.
            const bool there = GetFileAttributesW(wide_.c_str()) != INVALID_FILE_ATTRIBUTES;
            error = there ? ReplaceKeepingOld() : RenameOver(temporary_, wide_, posix);
            if (error == 0 || !(HeldByAnother(error) || error == ERROR_FILE_NOT_FOUND))
                return error;
        }
        return error;
    }

    // ReplaceFileW, always with a backup name: without one, a failure
    // half-way would leave the old file deleted (and wine refuses a bare
    // name). The name is reserved first by an empty file, which ReplaceFileW
    // replaces with the old file; the old file is then deleted (a holder
    // reads it on until it closes it). A failure half-way, with the old file
    // under the backup name and its own name free, puts it back. 0 or the
    // error.
    DWORD ReplaceKeepingOld()
    {
        std::wstring backup;
        DWORD error = 0;
        HANDLE reserved = MakeBeside(backup, GENERIC_WRITE, error);
        if (reserved == INVALID_HANDLE_VALUE)
            return error;
        BY_HANDLE_FILE_INFORMATION placeholder{};
        const bool known = GetFileInformationByHandle(reserved, &placeholder);
        error = known ? 0 : GetLastError();
        CloseHandle(reserved);
        if (!known) {
            DeleteFileW(backup.c_str());
            return error;
        }
        backupPending = Remember(backup, pendingBackup) && Remember(wide_, pendingTarget);
        if (!ReplaceFileW(wide_.c_str(), temporary_.c_str(), backup.c_str(),
                          REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr, nullptr)) {
            error = GetLastError();
            // Put back, unless another picture has taken the name meanwhile;
            // one that can go nowhere stays where it is, and the message
            // says so.
            const bool oldAside =
                GetFileAttributesW(backup.c_str()) != INVALID_FILE_ATTRIBUTES && !IsFile(backup, placeholder);
            if (oldAside && !MoveFileExW(backup.c_str(), wide_.c_str(), 0)
                && GetFileAttributesW(wide_.c_str()) == INVALID_FILE_ATTRIBUTES) {
                backupPending = false;
                keptAs_ = backup;
                return error;
            }
        }
        DeleteFileW(backup.c_str());
        backupPending = false;
        return error;
    }

    std::string name_;         // as the user gave it, for messages
    std::wstring wide_;        // the same for the system
    std::wstring folder_;      // where the name is, with its separator, or empty
    std::wstring base_;        // the name in it
    std::wstring temporary_;   // the temporary's full name while it exists
    std::wstring keptAs_;      // where the old file is, should it not get back
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    bool replace_ = false;     // written to a temporary that replaces the name
    bool standardOutput_ = false;
};

OutputFile::OutputFile(std::string name) : file_(std::make_unique<File>(std::move(name))) {}
OutputFile::~OutputFile() = default;
bool OutputFile::IsStandardOutput() const { return file_->IsStandardOutput(); }
void OutputFile::Write(std::string_view bytes) { file_->Write(bytes); }
void OutputFile::Commit() { file_->Commit(); }

} // namespace equitide::cli
