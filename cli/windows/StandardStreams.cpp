// Standard output and standard error on Windows: in binary (Windows would
// otherwise turn each line feed of a PNG file or a table into CR LF), in
// UTF-8 on a console, every write checked.
#include "OutputFile.h"
#include "Write.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>

namespace equitide::cli {

using namespace windows;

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
        throw WriteError(CannotWriteStandardOutput(Reason(error)));
}

// Nothing is held back: every write went to the system at once.
void CloseStandardOutput() {}

// No library of the Windows build prints anything of its own.
void KeepLibraryMessages() {}

void WriteStandardError(std::string_view text) { WriteAll(GetStdHandle(STD_ERROR_HANDLE), text); }

// Windows has no SIGPIPE: the status that a POSIX shell reports for it, so
// that scripts see the same on both systems.
int EndForGoneReader() { return 128 + 13; }

} // namespace equitide::cli
