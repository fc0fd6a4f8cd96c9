/*
 * Words error codes for messages, finds path errors that Windows reports less exactly, and writes
 * whole buffers to a handle. Codes pass through as plain DWORDs, with 0 for success. ReasonFor
 * words the tool's own codes and leaves the rest to Reason, which has fixed words for some errors
 * and asks the system about the others.
 */
#include "Write.h"

#include "Text.h"

#include <cstddef>

namespace equitide::cli::windows {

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
    // FormatMessageW allocated the buffer; after a failure text is still null, which LocalFree
    // accepts.
    LocalFree(text);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.'))
        reason.pop_back();
    return reason;
}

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

DWORD WhyNotFound(const std::wstring& path, DWORD error)
{
    std::size_t start = 0;
    // Runs one step past the end, so that the last part is measured too. For "a\b.txt" it stops at
    // i = 1, where "a" must not be a file, and at i = 7, where only the length of "b.txt" is
    // checked.
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && !Separator(path[i]))
            continue;
        if (i - start > 255)
            return NameTooLong;
        // An empty part, from a leading or doubled separator, is not looked up. A missing folder
        // does not end the search; the caller's error stands for it.
        if (i < path.size() && i > start) {
            const DWORD attributes = GetFileAttributesW(path.substr(0, i).c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
                return NotAFolder;
        }
        start = i + 1;
    }
    return error;
}

DWORD WriteAll(HANDLE handle, std::string_view bytes)
{
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return ERROR_INVALID_HANDLE;
    while (!bytes.empty()) {
        // WriteFile takes its count as a DWORD, so a longer text goes in pieces of at most 1 GiB.
        const DWORD chunk = bytes.size() > 1u << 30 ? 1u << 30 : DWORD(bytes.size());
        DWORD written = 0;
        if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr))
            return GetLastError();
        // A success that wrote nothing would otherwise repeat this loop for ever.
        if (written == 0)
            return ERROR_WRITE_FAULT;
        bytes.remove_prefix(written);
    }
    return 0;
}

} // namespace equitide::cli::windows
