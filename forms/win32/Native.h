// What the Windows platform's units share (private to the platform): the
// surface of a control, the form's window and its place in device pixels,
// the painting, the window procedure and the watch for wine's X window.
//
// The form is a window of its own, placed by its frame and sized by its
// client area; its panel and image are drawn by the form's window itself
// (the library keeps their places), so that every mouse message comes to
// that one window in its client's pixels, and a repaint covers only the
// rectangle of the image that changed. The window is aware of each
// monitor's scale (the manifest says so), and shows the form's pixels on
// the device as Scale.h says.
#pragma once

#include "forms/Forms.h"
#include "private/PlainSurfaces.h"

#include <windows.h>

namespace equitide::forms {

class Native : public PlainSurface {
public:
    using PlainSurface::PlainSurface;
    HWND window = nullptr; // the form's; none for a panel or an image
    bool hostWindowSeen = false; // wine's X window for it was there
};

namespace win32 {

// Every control's surface (Platform.cpp).
extern PlainSurfaces<Native> Surfaces;

constexpr DWORD FormStyle = WS_OVERLAPPEDWINDOW;
constexpr DWORD FormExStyle = 0;

// The form's window (Window.cpp).

// Whether the form's window is being placed by SetBounds, which reads what
// the system made of it once it is done.
extern bool Placing;
// The window's dots per inch.
UINT DpiOf(HWND window);
// The window rectangle for a client area of the given device size.
RECT FrameFor(HWND window, int width, int height);
Native* FormOf(HWND window);
// A control's rectangle in the form's pixels.
RECT InForm(const Native& native);
// The device pixels that show a rectangle of the form's pixels.
RECT ToDeviceRect(const RECT& r, UINT dpi);
// Asks for a repaint of the rectangle r of native (all of it without r).
void Invalidate(const Native& native, const TRect* r = nullptr);
// The form's client area in the library's pixels, and its frame's place.
void ReadGeometry(HWND window, Native& form);

// Painting (Paint.cpp): what the update region needs.
void Paint(HWND window, Native& form);

// The window procedure and the mouse (Procedure.cpp).
LRESULT CALLBACK FormProcedure(HWND window, UINT message, WPARAM w, LPARAM l);
// Ends our hold of the mouse where window (any of ours without one) has it.
void ReleaseHeldMouse(HWND window = nullptr);

// Wine's X window for the form (HostWindow.cpp).
constexpr UINT_PTR HostWindowTimer = 1;
void NoteHostWindow(HWND window, Native& form);
void WatchHostWindow(HWND window, Native& form);
void CheckHostWindow(HWND window, Native& form);

} // namespace win32

} // namespace equitide::forms
