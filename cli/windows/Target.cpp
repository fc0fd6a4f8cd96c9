#include "Target.h"

#include "Text.h"
#include "Write.h"

namespace equitide::cli::windows {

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

DWORD Look(const std::string& name, Target& target)
{
    target = Target{};
    if (name == "-")
        return 0;
    target.wide = Wide(name);
    const std::wstring& wide = target.wide;
    if (wide.empty() || wide.find(L'\0') != std::wstring::npos)
        return ERROR_INVALID_NAME;
    if (const DWORD why = WhyNotFound(wide, 0))
        return why;
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return IsAFolder;
    // A name that can only be a folder, as POSIX says of it.
    if (Separator(wide.back()))
        return IsAFolder;
    // What stands there now: a device or pipe (NUL, CON, \\.\pipe\...)
    // is written as it stands; standard output by another name is
    // standard output; a file or nothing is replaced.
    HANDLE existing = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // One that another program holds without sharing it for writing (a
    // viewer that shares it for reading and deletion) is looked at
    // without writing; whether Windows lets it be replaced, the
    // replacement finds out.
    if (existing == INVALID_HANDLE_VALUE
        && (GetLastError() == ERROR_SHARING_VIOLATION || GetLastError() == ERROR_LOCK_VIOLATION)) {
        existing = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (existing != INVALID_HANDLE_VALUE && GetFileType(existing) != FILE_TYPE_DISK) {
            CloseHandle(existing);
            return ERROR_SHARING_VIOLATION;
        }
    }
    if (existing != INVALID_HANDLE_VALUE) {
        if (SameFile(existing, GetStdHandle(STD_OUTPUT_HANDLE))) {
            CloseHandle(existing);
            return 0;
        }
        if (GetFileType(existing) != FILE_TYPE_DISK) {
            target.kind = Kind::Stream;
            target.handle = existing;
            return 0;
        }
        CloseHandle(existing);
    } else if (const DWORD error = GetLastError(); error != ERROR_FILE_NOT_FOUND)
        return WhyNotFound(wide, error);
    target.kind = Kind::Replaced;
    const std::size_t slash = wide.find_last_of(L"/\\");
    target.folder = slash == std::wstring::npos ? L"" : wide.substr(0, slash + 1);
    target.base = slash == std::wstring::npos ? wide : wide.substr(slash + 1);
    if (target.folder.size() == 0 && target.base.size() >= 2 && target.base[1] == L':') { // "C:name"
        target.folder = target.base.substr(0, 2);
        target.base = target.base.substr(2);
    }
    return 0;
}

} // namespace equitide::cli::windows
