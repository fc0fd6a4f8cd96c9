// The form's window procedure: the mouse, the capture, the paint, the
// geometry, the scale and the end of the window. The mouse is held by the
// window while any button is down, as the desktop's toolkit holds it; which
// control gets each message, and when a left drag ends, are the library's
// rules.
#include "Native.h"
#include "Scale.h"

#include "private/Dispatch.h"

#include <windowsx.h>

#include <cstdint>

namespace equitide::forms::win32 {

namespace {

// Whether the capture is ended by our own ReleaseCapture, not taken away.
bool ReleasingCapture = false;

TShiftState ShiftOf(WPARAM keys, bool twice)
{
    std::uint8_t flags = twice ? ssDouble : 0;
    if (keys & MK_SHIFT)
        flags |= ssShift;
    if (keys & MK_CONTROL)
        flags |= ssCtrl;
    if (GetKeyState(VK_MENU) < 0)
        flags |= ssAlt;
    if (keys & MK_LBUTTON)
        flags |= ssLeft;
    if (keys & MK_RBUTTON)
        flags |= ssRight;
    if (keys & MK_MBUTTON)
        flags |= ssMiddle;
    return flags;
}

void Mouse(HWND window, TMouseInput input, TMouseButton button, WPARAM keys, LPARAM at)
{
    Native* form = FormOf(window);
    if (form == nullptr)
        return;
    const UINT dpi = DpiOf(window);
    // Signed: a held mouse reports positions left of and above the window.
    const int x = PixelAt(GET_X_LPARAM(at), dpi), y = PixelAt(GET_Y_LPARAM(at), dpi);
    if (input == TMouseInput::Press || input == TMouseInput::DoubleClick)
        SetCapture(window);
    ReportMouse(*static_cast<TForm*>(form->owner), input, button, ShiftOf(keys, input == TMouseInput::DoubleClick), x, y);
    if (input == TMouseInput::Release && (keys & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) == 0)
        ReleaseHeldMouse(window);
}

// The mouse taken away from the window: the library's capture ends too.
void LoseMouse(HWND window)
{
    CancelMouseCapture();
    ReleaseHeldMouse(window);
}

} // namespace

void ReleaseHeldMouse(HWND window)
{
    const HWND held = GetCapture();
    if (held == nullptr || (window != nullptr && held != window))
        return;
    ReleasingCapture = true;
    ReleaseCapture();
    ReleasingCapture = false;
}

LRESULT CALLBACK FormProcedure(HWND window, UINT message, WPARAM w, LPARAM l)
{
    Native* form = FormOf(window);
    try {
        switch (message) {
        case WM_LBUTTONDOWN: Mouse(window, TMouseInput::Press, mbLeft, w, l); return 0;
        case WM_RBUTTONDOWN: Mouse(window, TMouseInput::Press, mbRight, w, l); return 0;
        case WM_MBUTTONDOWN: Mouse(window, TMouseInput::Press, mbMiddle, w, l); return 0;
        // The second press of a double-click comes as this message instead.
        case WM_LBUTTONDBLCLK: Mouse(window, TMouseInput::DoubleClick, mbLeft, w, l); return 0;
        case WM_RBUTTONDBLCLK: Mouse(window, TMouseInput::DoubleClick, mbRight, w, l); return 0;
        case WM_MBUTTONDBLCLK: Mouse(window, TMouseInput::DoubleClick, mbMiddle, w, l); return 0;
        case WM_LBUTTONUP: Mouse(window, TMouseInput::Release, mbLeft, w, l); return 0;
        case WM_RBUTTONUP: Mouse(window, TMouseInput::Release, mbRight, w, l); return 0;
        case WM_MBUTTONUP: Mouse(window, TMouseInput::Release, mbMiddle, w, l); return 0;
        case WM_MOUSEMOVE: Mouse(window, TMouseInput::Move, mbLeft, w, l); return 0;
        // The back and forward buttons do nothing here.
        case WM_XBUTTONDOWN:
        case WM_XBUTTONUP:
        case WM_XBUTTONDBLCLK: return TRUE;
        case WM_CAPTURECHANGED:
            if (!ReleasingCapture && reinterpret_cast<HWND>(l) != window)
                CancelMouseCapture();
            return 0;
        case WM_CANCELMODE: LoseMouse(window); break;
        case WM_ACTIVATE:
            if (LOWORD(w) == WA_INACTIVE)
                LoseMouse(window);
            break;
        case WM_ERASEBKGND: return 1; // the paint covers every pixel
        case WM_PAINT:
            if (form != nullptr) {
                Paint(window, *form);
                return 0;
            }
            break;
        case WM_SIZE:
            if (form != nullptr && w != SIZE_MINIMIZED)
                ReadGeometry(window, *form);
            return 0;
        case WM_MOVE:
            if (form != nullptr) {
                RECT frame{};
                GetWindowRect(window, &frame);
                form->bounds.left = frame.left;
                form->bounds.top = frame.top;
            }
            return 0;
        case WM_DPICHANGED: {
            // To the size the system suggests for the new scale.
            const RECT* suggested = reinterpret_cast<const RECT*>(l);
            SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                         suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
            InvalidateRect(window, nullptr, FALSE);
            return 0;
        }
        case WM_TIMER:
            if (w == HostWindowTimer && form != nullptr) {
                CheckHostWindow(window, *form);
                return 0;
            }
            break;
        case WM_CLOSE: DestroyWindow(window); return 0;
        case WM_DESTROY:
            if (form != nullptr) {
                form->window = nullptr;
                SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            }
            if (form != nullptr && form->owner == Application->MainForm())
                PostQuitMessage(0);
            return 0;
        default: break;
        }
    } catch (...) {
        // Nothing may leave for the system's code that called us.
        try {
            ReportEventFailure();
        } catch (...) {
        }
        return 0;
    }
    return DefWindowProcW(window, message, w, l);
}

} // namespace equitide::forms::win32
