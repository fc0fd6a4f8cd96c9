// The form's window: its scale, its frame for a client area, the places of
// the controls drawn in it, the repaints they ask for, and what the system
// made of its geometry.
#include "Native.h"
#include "Scale.h"

#include <algorithm>

namespace equitide::forms::win32 {

bool Placing = false;

// 96 dots per inch is a scale of 1. (GetDpiForWindow is looked up, for
// Windows older than 10.)
UINT DpiOf(HWND window)
{
    using GetDpi = UINT(WINAPI*)(HWND);
    static const auto get = reinterpret_cast<GetDpi>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    const UINT dpi = get != nullptr && window != nullptr ? get(window) : UnscaledDpi;
    return dpi > 0 ? dpi : UnscaledDpi;
}

RECT FrameFor(HWND window, int width, int height)
{
    RECT r{0, 0, width, height};
    using Adjust = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    static const auto adjust = reinterpret_cast<Adjust>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
    if (adjust != nullptr)
        adjust(&r, FormStyle, FALSE, FormExStyle, DpiOf(window));
    else
        AdjustWindowRectEx(&r, FormStyle, FALSE, FormExStyle);
    return r;
}

Native* FormOf(HWND window) { return reinterpret_cast<Native*>(GetWindowLongPtrW(window, GWLP_USERDATA)); }

RECT InForm(const Native& native)
{
    long long x = 0, y = 0;
    for (const TControl* c = native.owner; c != nullptr && c->Parent() != nullptr; c = c->Parent()) {
        const Bounds& b = static_cast<const Native&>(c->Surface()).bounds;
        x += b.left;
        y += b.top;
    }
    return RECT{LONG(x), LONG(y), LONG(x + native.bounds.width), LONG(y + native.bounds.height)};
}

RECT ToDeviceRect(const RECT& r, UINT dpi)
{
    const Box d = DeviceBox(Box{r.left, r.top, r.right, r.bottom}, dpi);
    return RECT{LONG(d.left), LONG(d.top), LONG(d.right), LONG(d.bottom)};
}

void Invalidate(const Native& native, const TRect* r)
{
    const auto* form = native.owner->Parent() == nullptr ? &native : nullptr;
    const TControl* top = native.owner;
    while (top->Parent() != nullptr)
        top = top->Parent();
    const HWND window = static_cast<const Native&>(top->Surface()).window;
    if (window == nullptr)
        return;
    if (form != nullptr) {
        InvalidateRect(window, nullptr, FALSE);
        return;
    }
    RECT area = InForm(native);
    if (r != nullptr) {
        // Only what lies inside the control shows.
        const RECT part{area.left + r->Left, area.top + r->Top, area.left + r->Right, area.top + r->Bottom};
        if (!IntersectRect(&area, &area, &part))
            return;
    }
    const RECT device = ToDeviceRect(area, DpiOf(window));
    InvalidateRect(window, &device, FALSE);
}

void ReadGeometry(HWND window, Native& form)
{
    // A minimised window keeps its place and size for the library.
    if (Placing || IsIconic(window))
        return;
    RECT client{}, frame{};
    GetClientRect(window, &client);
    GetWindowRect(window, &frame);
    const UINT dpi = DpiOf(window);
    Bounds b = form.bounds;
    b.left = frame.left;
    b.top = frame.top;
    // The pixels that the client area shows whole: those before the one at
    // the device pixel past its edge.
    b.width = PixelAt(client.right - client.left, dpi);
    b.height = PixelAt(client.bottom - client.top, dpi);
    const Bounds old = form.bounds;
    form.bounds = b;
    if (form.shown && ReportsChange(NativeKind::Form, old, b)) {
        ReportGeometry(*form.owner);
        InvalidateRect(window, nullptr, FALSE);
    }
}

} // namespace equitide::forms::win32
