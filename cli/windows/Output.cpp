// equitide-cli's output on Windows: standard output in binary (Windows would
// otherwise turn each line feed of a PNG file or a table into CR LF), and
// picture files replaced in one step by MoveFileExW, so that a reader never
// sees a partial file and a failure leaves the old one untouched.
#include "Output.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <random>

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
    case ERROR_LOCK_VIOLATION: return "The file is in use by another program";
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

BOOL WINAPI OnInterrupt(DWORD)
{
    if (pending.load())
        DeleteFileW(pendingName);
    return FALSE; // and on to the system's handler, which ends the process
}

bool SameFile(HANDLE a, HANDLE b)
{
    BY_HANDLE_FILE_INFORMATION x{}, y{};
    return GetFileInformationByHandle(a, &x) && GetFileInformationByHandle(b, &y)
           && x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh
           && x.nFileIndexLow == y.nFileIndexLow;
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
        if (!MoveFileExW(temporary_.c_str(), wide_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            Fail(WhyNotFound(wide_, GetLastError()));
        pending = false;
        temporary_.clear();
    }

private:
    [[noreturn]] void Fail(DWORD error)
    {
        Discard();
        throw WriteError("cannot write " + Printable(name_) + ": " + ReasonFor(error));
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

    // The temporary, beside the name, made at the first write: a file of a
    // name no other has, starting with a dot as on POSIX.
    void Begin()
    {
        if (handle_ != INVALID_HANDLE_VALUE)
            return;
        std::random_device seed;
        std::mt19937_64 random(seed());
        const wchar_t letters[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
        const std::wstring stem = folder_ + L"." + (base_.size() <= 200 ? base_ : L"equitide-cli") + L".";
        static bool handlerInstalled = SetConsoleCtrlHandler(OnInterrupt, TRUE);
        (void)handlerInstalled;
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::wstring name = stem;
            for (int i = 0; i < 8; ++i)
                name += letters[random() % (sizeof letters / sizeof letters[0] - 1)];
            name += L".tmp";
            // Plain attributes: the file keeps them once it is renamed.
            handle_ = CreateFileW(name.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (handle_ != INVALID_HANDLE_VALUE) {
                temporary_ = name;
                if (name.size() < sizeof pendingName / sizeof pendingName[0]) {
                    name.copy(pendingName, name.size());
                    pendingName[name.size()] = L'\0';
                    pending = true;
                }
                return;
            }
            if (const DWORD error = GetLastError(); error != ERROR_FILE_EXISTS)
                Fail(WhyNotFound(wide_, error));
        }
        Fail(ERROR_FILE_EXISTS);
    }

    std::string name_;         // as the user gave it, for messages
    std::wstring wide_;        // the same for the system
    std::wstring folder_;      // where the name is, with its separator, or empty
    std::wstring base_;        // the name in it
    std::wstring temporary_;   // the temporary's full name while it exists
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
