// Under wine's X11 driver each form's window is an X window as well, and
// another X client may destroy that one (as a window manager that goes wrong
// can, or xdotool windowclose): wine then drops it and keeps the Win32
// window, unseen and out of the user's reach, and sends it no message at
// all. Only the property on which the driver keeps the X window's id goes.
// While a form is shown a timer looks for that property, and once it has
// been there and is gone the form is closed as though the user had closed
// it, so that the main window's end still ends the program. On Windows the
// property is never there, and the timer stops at its first tick.
#include "Native.h"

namespace equitide::forms::win32 {

namespace {
constexpr wchar_t HostWindowProperty[] = L"__wine_x11_whole_window";
constexpr UINT HostWindowInterval = 200; // milliseconds
} // namespace

void NoteHostWindow(HWND window, Native& form)
{
    if (GetPropW(window, HostWindowProperty) != nullptr)
        form.hostWindowSeen = true;
}

void WatchHostWindow(HWND window, Native& form)
{
    NoteHostWindow(window, form);
    SetTimer(window, HostWindowTimer, HostWindowInterval, nullptr);
}

void CheckHostWindow(HWND window, Native& form)
{
    if (GetPropW(window, HostWindowProperty) != nullptr) {
        form.hostWindowSeen = true;
        return;
    }
    KillTimer(window, HostWindowTimer);
    if (form.hostWindowSeen)
        PostMessageW(window, WM_CLOSE, 0, 0);
}

} // namespace equitide::forms::win32
