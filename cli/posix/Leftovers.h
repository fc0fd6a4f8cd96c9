// What a signal that ends the process must not leave behind: one registry
// for the whole process of the files the picture's writing has made and not
// yet put in place, and the signal handlers that remove them.
//
// The registry has a slot for each kind of leftover; a slot is empty, or
// names a file by its folder (an open descriptor) and its name there. A slot
// is filled in the same blocked stretch as the step that makes its file, and
// every slot is emptied in the same blocked stretch as the rename that puts
// the picture in place or the removal of the files after a failure: so
// whenever an ending signal can come, the registry says exactly which files
// exist. The handler reads it with async-signal-safe calls only.
//
// While any slot has been filled, the ending signals (every signal whose
// usual action ends the process and that may come from outside: the
// terminal's, kill's, timers', the CPU-time limit's, the real-time ones; not
// SIGKILL, which cannot be caught, nor the program's own faults) remove what
// the registry names and then end the process by the same signal with its
// usual action; a signal the caller ignores (nohup) stays ignored. SIGXFSZ
// is ignored meanwhile, so that a write past a file-size limit fails with
// EFBIG and is reported like any other failed write. Once the registry is
// emptied the handlers are put back as they were.
#pragma once

#include <signal.h>

#include <string>

namespace equitide::cli::posix {

// Blocks the ending signals for the life of the object, so that a file and
// its slot in the registry change together. The registry is written only
// with one in scope; its functions take it as proof.
class SignalsBlocked {
public:
    SignalsBlocked();
    ~SignalsBlocked();
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;

private:
    sigset_t previous_;
};

enum class Leftover {
    Temporary, // the temporary that the picture is written to
    MadeFile,  // the empty file the kernel made through a link to a missing one
};

// Notes that name in folder is to be removed should an ending signal come;
// the first note puts the handlers in place. A name longer than 255 bytes is
// cut short (names in a folder are never longer).
void Note(const SignalsBlocked&, Leftover what, int folder, const std::string& name);

// Empties every slot, and puts the handlers back as they were.
void ForgetAll(const SignalsBlocked&);

} // namespace equitide::cli::posix
