#include "Replace.h"

#include "Leftovers.h"
#include "Temporary.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace equitide::cli::windows {

namespace {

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

// How often each way of replacing the file is tried while the file stays as
// it is: with the pauses between, at most 1.3 s for the renames and 0.8 s
// for ReplaceFileW, so that the tool never hangs on a file that stays held.
// Where the file changes between two tries, another copy of the tool has
// just put its picture in place: others are getting on, the count starts
// again, and only the limit of all tries (a minute or so) guards against a
// file that changes for ever.
constexpr int RenameAttempts = 16;
constexpr int ReplaceAttempts = 12;
constexpr int AllAttempts = 400;

// What the file at a name is now, to see whether it changed: missing, or its
// size and time of writing (read without opening it, so that no handle of
// ours holds up another copy's rename).
struct FileState {
    bool there = false;
    unsigned long long size = 0, written = 0;
    bool operator==(const FileState&) const = default;
};

FileState StateOf(const std::wstring& name)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &data))
        return {};
    return {true, (unsigned long long)data.nFileSizeHigh << 32 | data.nFileSizeLow,
            (unsigned long long)data.ftLastWriteTime.dwHighDateTime << 32 | data.ftLastWriteTime.dwLowDateTime};
}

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

// ReplaceFileW, always with a backup name: without one, a failure
// half-way would leave the old file deleted (and wine refuses a bare
// name). The name is reserved first by an empty file, which ReplaceFileW
// replaces with the old file; the old file is then deleted (a holder
// reads it on until it closes it). A failure half-way, with the old file
// under the backup name and its own name free, puts it back. 0 or the
// error.
DWORD ReplaceKeepingOld(const Target& target, const std::wstring& temporary, std::wstring& keptAs)
{
    std::wstring backup;
    DWORD error = 0;
    HANDLE reserved = MakeBeside(target.folder, target.base, backup, GENERIC_WRITE, error);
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
    NoteBackup(backup, target.wide);
    if (!ReplaceFileW(target.wide.c_str(), temporary.c_str(), backup.c_str(),
                      REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr, nullptr)) {
        error = GetLastError();
        // Put back, unless another picture has taken the name meanwhile;
        // one that can go nowhere stays where it is, and the message
        // says so.
        const bool oldAside =
            GetFileAttributesW(backup.c_str()) != INVALID_FILE_ATTRIBUTES && !IsFile(backup, placeholder);
        if (oldAside && !MoveFileExW(backup.c_str(), target.wide.c_str(), 0)
            && GetFileAttributesW(target.wide.c_str()) == INVALID_FILE_ATTRIBUTES) {
            ForgetBackup();
            keptAs = backup;
            return error;
        }
    }
    DeleteFileW(backup.c_str());
    ForgetBackup();
    return error;
}

} // namespace

DWORD Replace(const Target& target, const std::wstring& temporary, std::wstring& keptAs)
{
    std::random_device seed;
    std::mt19937_64 random(seed());
    bool posix = true;
    DWORD error = 0;
    int tries = 0;
    FileState last = StateOf(target.wide);
    // Another copy's picture put in place since the last try starts the
    // count again (see AllAttempts).
    const auto othersGotOn = [&](int& attempt) {
        const FileState now = StateOf(target.wide);
        if (now != last && tries < AllAttempts)
            attempt = 0;
        ++tries;
        last = now;
    };
    for (int attempt = 0; attempt < RenameAttempts; ++attempt) {
        if (attempt > 0)
            Pause(attempt - 1, random);
        error = RenameOver(temporary, target.wide, posix);
        if (error == 0 || !HeldByAnother(error))
            return error;
        othersGotOn(attempt);
    }
    for (int attempt = 0; attempt < ReplaceAttempts; ++attempt) {
        if (attempt > 0)
            Pause(attempt - 1, random);
        othersGotOn(attempt);
        // The old file may be gone meanwhile: another copy of the tool
        // moves it aside for a moment, or has replaced it already.
        const bool there = GetFileAttributesW(target.wide.c_str()) != INVALID_FILE_ATTRIBUTES;
        error = there ? ReplaceKeepingOld(target, temporary, keptAs) : RenameOver(temporary, target.wide, posix);
        if (error == 0 || !(HeldByAnother(error) || error == ERROR_FILE_NOT_FOUND))
            return error;
    }
    return error;
}

} // namespace equitide::cli::windows
