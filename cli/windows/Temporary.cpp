/*
 * Makes a new file under generated names, trying the next one while the last is taken, until
 * CREATE_NEW succeeds or the tries run out.
 */
#include "Temporary.h"

#include "TemporaryNames.h"

namespace equitide::cli::windows {

HANDLE MakeBeside(const std::wstring& folder, const std::wstring& base, std::wstring& made, DWORD access, DWORD& error)
{
    TemporaryNames<wchar_t> names(base, L"abcdefghijklmnopqrstuvwxyz0123456789", L".tmp");
    // Still set after a success, so error counts only when INVALID_HANDLE_VALUE comes back.
    error = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < TemporaryAttempts; ++attempt) {
        const std::wstring name = folder + names.Next();
        // Plain attributes: the file keeps them once it is renamed.
        HANDLE file = CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            made = name;
            return file;
        }
        // Only a taken name leads to another try.
        if (error = GetLastError(); error != ERROR_FILE_EXISTS)
            return INVALID_HANDLE_VALUE;
    }
    return INVALID_HANDLE_VALUE;
}

} // namespace equitide::cli::windows
