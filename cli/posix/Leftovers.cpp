#include "Leftovers.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace equitide::cli::posix {

namespace {

// A file to remove: its folder and its name there, or folder -1 while the
// slot is empty. The folder is set last, so that the handler never reads a
// name being written.
struct Slot {
    volatile sig_atomic_t folder = -1;
    char name[256];
};

Slot slots[2]; // by Leftover

constexpr std::size_t MostEndingSignals = 96;

// The ending signals, once, as a list and as a set.
struct EndingSignals {
    int list[MostEndingSignals];
    std::size_t count = 0;
    sigset_t set;

    EndingSignals()
    {
        sigemptyset(&set);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                                 SIGXCPU, SIGIO, SIGPWR,
#ifdef SIGSTKFLT
                                 SIGSTKFLT,
#endif
             })
            Add(signal);
        for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
            Add(signal);
    }
    void Add(int signal)
    {
        if (count < std::size(list)) {
            list[count++] = signal;
            sigaddset(&set, signal);
        }
    }
};

const EndingSignals& Ending()
{
    static const EndingSignals signals;
    return signals;
}

struct sigaction previousActions[MostEndingSignals];
struct sigaction previousFileSizeAction;
bool handlersInstalled = false;

// Async-signal-safe: removes what the registry names, then ends the process
// by the same signal with its usual action, so that the caller sees the
// signal.
void RemoveAndEnd(int signal)
{
    for (const Slot& slot : slots)
        if (slot.folder >= 0)
            unlinkat(slot.folder, slot.name, 0);
    struct sigaction usual {};
    usual.sa_handler = SIG_DFL;
    sigemptyset(&usual.sa_mask);
    sigaction(signal, &usual, nullptr);
    // Blocked while the handler runs: delivered, with the usual action, as
    // soon as it returns.
    raise(signal);
}

void InstallHandlers()
{
    if (handlersInstalled)
        return;
    const EndingSignals& ending = Ending();
    for (std::size_t i = 0; i < ending.count; ++i) {
        sigaction(ending.list[i], nullptr, &previousActions[i]);
        if (previousActions[i].sa_handler == SIG_IGN)
            continue;
        struct sigaction remove {};
        remove.sa_handler = RemoveAndEnd;
        remove.sa_mask = ending.set;
        sigaction(ending.list[i], &remove, nullptr);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &previousFileSizeAction);
    handlersInstalled = true;
}

void RestoreHandlers()
{
    if (!handlersInstalled)
        return;
    const EndingSignals& ending = Ending();
    for (std::size_t i = 0; i < ending.count; ++i)
        sigaction(ending.list[i], &previousActions[i], nullptr);
    sigaction(SIGXFSZ, &previousFileSizeAction, nullptr);
    handlersInstalled = false;
}

} // namespace

SignalsBlocked::SignalsBlocked() { sigprocmask(SIG_BLOCK, &Ending().set, &previous_); }
SignalsBlocked::~SignalsBlocked() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

void Note(const SignalsBlocked&, Leftover what, int folder, const std::string& name)
{
    Slot& slot = slots[static_cast<int>(what)];
    slot.folder = -1;
    std::memcpy(slot.name, name.c_str(), std::min(name.size() + 1, sizeof slot.name));
    slot.name[sizeof slot.name - 1] = '\0';
    slot.folder = folder;
    InstallHandlers();
}

void ForgetAll(const SignalsBlocked&)
{
    for (Slot& slot : slots)
        slot.folder = -1;
    RestoreHandlers();
}

} // namespace equitide::cli::posix
