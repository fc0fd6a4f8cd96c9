#include "Leftovers.h"

#include <windows.h>

#include <atomic>

namespace equitide::cli::windows {

namespace {

wchar_t pendingName[32768];
std::atomic<bool> pending{false};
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

} // namespace

void WatchInterrupts()
{
    static bool handlerInstalled = SetConsoleCtrlHandler(OnInterrupt, TRUE);
    (void)handlerInstalled;
}

void NoteTemporary(const std::wstring& name) { pending = Remember(name, pendingName); }
void ForgetTemporary() { pending = false; }

void NoteBackup(const std::wstring& backup, const std::wstring& target)
{
    backupPending = Remember(backup, pendingBackup) && Remember(target, pendingTarget);
}

void ForgetBackup() { backupPending = false; }

} // namespace equitide::cli::windows
