// Holds a file open as a picture viewer does, for the tests that replace it:
// opens FILE for reading with the sharing named (all: read, write and
// delete; read-delete: read and delete; read: read only), says "held" on
// standard error, waits for the end of standard input, and then writes what
// it reads through its handle, from the start, to standard output: the file
// it opened, whatever became of its name meanwhile.
// Usage: hold_file SHARING FILE
#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    struct Sharing {
        const char* name;
        DWORD flags;
    };
    const Sharing sharings[] = {
        {"all", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE},
        {"read-delete", FILE_SHARE_READ | FILE_SHARE_DELETE},
        {"read", FILE_SHARE_READ},
    };
    const Sharing* sharing = nullptr;
    for (const Sharing& s : sharings)
        if (argc == 3 && std::strcmp(argv[1], s.name) == 0)
            sharing = &s;
    if (sharing == nullptr) {
        std::fprintf(stderr, "usage: hold_file all|read-delete|read FILE\n");
        return 2;
    }
    HANDLE file = CreateFileA(argv[2], GENERIC_READ, sharing->flags, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "hold_file: cannot open %s (error %lu)\n", argv[2], GetLastError());
        return 1;
    }
    // As bytes: the C library's text mode would make the line end CR LF.
    DWORD n = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), "held\n", 5, &n, nullptr);
    char buffer[65536];
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &n, nullptr) && n > 0) {
    }
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    while (ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n > 0) {
        DWORD written = 0;
        if (!WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), buffer, n, &written, nullptr) || written != n)
            return 1;
    }
    CloseHandle(file);
    return 0;
}
