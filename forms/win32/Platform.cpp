// The platform on Windows, on the Win32 API and GDI. The form is a window of
// its own, placed by its frame and sized by its client area; its panel and
// image are drawn by the form's window itself (the library keeps their
// places), so that every mouse message comes to that one window in its
// client's pixels, and a repaint covers only the rectangle of the image that
// changed. The mouse is held by the window while any button is down, as the
// desktop's toolkit holds it; which control gets each message, and when a
// left drag ends, are the library's rules. The window is aware of each
// monitor's scale (the manifest says so): at a scale other than 1 each
// picture pixel is shown as a block of device pixels, and a press acts on the
// picture pixel drawn under it.
#include "forms/ExtCtrls.h"
#include "forms/Forms.h"
#include "private/Dispatch.h"
#include "private/PlainSurfaces.h"

#include <windows.h>
#include <windowsx.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace equitide::forms {

class Native : public PlainSurface {
public:
    using PlainSurface::PlainSurface;
    HWND window = nullptr; // the form's; none for a panel or an image
    bool hostWindowSeen = false; // wine's X window for it was there
};

namespace {

PlainSurfaces<Native> Surfaces;
bool Started = false;
StartMode Mode = StartMode::Screen;
HINSTANCE Instance = nullptr;
constexpr wchar_t FormClass[] = L"equitide.Form";
constexpr DWORD FormStyle = WS_OVERLAPPEDWINDOW;
constexpr DWORD FormExStyle = 0;
// Whether the capture is ended by our own ReleaseCapture, not taken away.
bool ReleasingCapture = false;
// Whether the form's window is being placed by SetBounds, which reads what
// the system made of it once it is done.
bool Placing = false;

// Under wine's X11 driver each form's window is an X window as well, and
// another X client may destroy that one (as a window manager that goes wrong
// can, or xdotool windowclose): wine then drops it and keeps the Win32
// window, unseen and out of the user's reach, and sends it no message at
// all. Only the property on which the driver keeps the X window's id goes.
// While a form is shown a timer looks for that property, and once it has
// been there and is gone the form is closed as though the user had closed
// it, so that the main window's end still ends the program. On Windows the
// property is never there, and the timer stops at its first tick.
constexpr wchar_t HostWindowProperty[] = L"__wine_x11_whole_window";
constexpr UINT_PTR HostWindowTimer = 1;
constexpr UINT HostWindowInterval = 200; // milliseconds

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

std::wstring Wide(const std::string& text)
{
    if (text.empty())
        return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(std::size_t(std::max(n, 0)), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), n);
    return wide;
}

std::string Narrow(const std::wstring& text)
{
    if (text.empty())
        return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(std::size_t(std::max(n, 0)), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), narrow.data(), n, nullptr, nullptr);
    return narrow;
}

// The window's dots per inch; 96 is a scale of 1. (GetDpiForWindow is
// looked up, for Windows older than 10.)
UINT DpiOf(HWND window)
{
    using GetDpi = UINT(WINAPI*)(HWND);
    static const auto get = reinterpret_cast<GetDpi>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    const UINT dpi = get != nullptr && window != nullptr ? get(window) : 96;
    return dpi > 0 ? dpi : 96;
}

// The library's pixel shown at a device pixel: device pixel d shows pixel
// floor(d * 96 / dpi), for painting and presses alike.
int ToPixel(long long device, UINT dpi) { return int(std::clamp<long long>(
    device >= 0 ? device * 96 / dpi : -((-device * 96 + dpi - 1) / dpi), INT_MIN, INT_MAX)); }
// The first device pixel that shows pixel p: ceil(p * dpi / 96).
long long ToDevice(long long pixel, UINT dpi)
{
    const long long scaled = pixel * dpi;
    return scaled >= 0 ? (scaled + 95) / 96 : -(-scaled / 96);
}

// The window rectangle for a client area of the given device size.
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

// A control's rectangle in the form's pixels.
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

// The device pixels that show a rectangle of the form's pixels.
RECT ToDeviceRect(const RECT& r, UINT dpi)
{
    return RECT{LONG(ToDevice(r.left, dpi)), LONG(ToDevice(r.top, dpi)), LONG(ToDevice(r.right, dpi)),
                LONG(ToDevice(r.bottom, dpi))};
}

// Asks for a repaint of the rectangle r of native (all of it without r).
void Invalidate(const Native& native, const TRect* r = nullptr)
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
    const int x = ToPixel(GET_X_LPARAM(at), dpi), y = ToPixel(GET_Y_LPARAM(at), dpi);
    if (input == TMouseInput::Press || input == TMouseInput::DoubleClick)
        SetCapture(window);
    ReportMouse(*static_cast<TForm*>(form->owner), input, button, ShiftOf(keys, input == TMouseInput::DoubleClick), x, y);
    if (input == TMouseInput::Release && (keys & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) == 0 && GetCapture() == window) {
        ReleasingCapture = true;
        ReleaseCapture();
        ReleasingCapture = false;
    }
}

// The mouse taken away from the window: the library's capture ends too.
void LoseMouse(HWND window)
{
    CancelMouseCapture();
    if (GetCapture() == window) {
        ReleasingCapture = true;
        ReleaseCapture();
        ReleasingCapture = false;
    }
}

// Copies an image's bitmap into the device context: as it is at a scale of
// 1, else each device pixel takes the picture pixel it shows.
void PaintImage(HDC dc, const Native& native, UINT dpi)
{
    auto* image = dynamic_cast<TImage*>(native.owner);
    if (image == nullptr)
        return;
    if (!image->Picture->HasBitmap() || std::as_const(*image->Picture->Bitmap).Pixels() == nullptr)
        return;
    const TBitmap& bitmap = *image->Picture->Bitmap;
    const RECT at = InForm(native);
    const int width = std::min<int>(bitmap.Width, native.bounds.width);
    const int height = std::min<int>(bitmap.Height, native.bounds.height);
    if (width <= 0 || height <= 0)
        return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    if (dpi == 96) {
        // The bitmap's own rows, top-down: its words are GDI's 0x00RRGGBB.
        info.bmiHeader.biWidth = bitmap.Width;
        info.bmiHeader.biHeight = -int(bitmap.Height);
        SetDIBitsToDevice(dc, at.left, at.top, DWORD(width), DWORD(height), 0, 0, 0, UINT(bitmap.Height),
                          bitmap.Pixels(), &info, DIB_RGB_COLORS);
        return;
    }
    const long long left = ToDevice(at.left, dpi), top = ToDevice(at.top, dpi);
    const long long right = ToDevice(at.left + width, dpi), bottom = ToDevice(at.top + height, dpi);
    const int w = int(right - left), h = int(bottom - top);
    std::vector<std::uint32_t> scaled(std::size_t(w) * std::size_t(h));
    for (int dy = 0; dy < h; ++dy) {
        const int y = ToPixel(top + dy, dpi) - at.top;
        const std::uint32_t* row = bitmap.Row(std::clamp(y, 0, height - 1));
        for (int dx = 0; dx < w; ++dx)
            scaled[std::size_t(dy) * std::size_t(w) + std::size_t(dx)] =
                row[std::clamp(ToPixel(left + dx, dpi) - int(at.left), 0, width - 1)];
    }
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    SetDIBitsToDevice(dc, int(left), int(top), DWORD(w), DWORD(h), 0, 0, 0, UINT(h), scaled.data(), &info,
                      DIB_RGB_COLORS);
}

// A 1-pixel bevel on the rectangle's edge: light above and left, dark below
// and right when raised; the other way round when lowered.
void Bevel(HDC dc, RECT r, TBevelCut cut, UINT dpi)
{
    if (cut == bvNone || r.right <= r.left || r.bottom <= r.top)
        return;
    const HBRUSH light = GetSysColorBrush(COLOR_BTNHIGHLIGHT), dark = GetSysColorBrush(COLOR_BTNSHADOW);
    const HBRUSH topLeft = cut == bvRaised ? light : dark, bottomRight = cut == bvRaised ? dark : light;
    const auto fill = [&](LONG l, LONG t, LONG rr, LONG b, HBRUSH brush) {
        const RECT d = ToDeviceRect(RECT{l, t, rr, b}, dpi);
        FillRect(dc, &d, brush);
    };
    fill(r.left, r.top, r.right, r.top + 1, topLeft);
    fill(r.left, r.top, r.left + 1, r.bottom, topLeft);
    fill(r.left, r.bottom - 1, r.right, r.bottom, bottomRight);
    fill(r.right - 1, r.top, r.right, r.bottom, bottomRight);
}

// Paints what the update region needs: the images first, then, around
// them, the form's face and the panels' bevels, so that no pixel is painted
// twice.
// BeginPaint's pair, called however the painting ends.
class Painting {
public:
    explicit Painting(HWND window) : window_(window) { dc = BeginPaint(window, &ps); }
    ~Painting() { EndPaint(window_, &ps); }
    Painting(const Painting&) = delete;
    Painting& operator=(const Painting&) = delete;
    PAINTSTRUCT ps{};
    HDC dc = nullptr;

private:
    HWND window_;
};

void Paint(HWND window, Native& form)
{
    Painting painting(window);
    const PAINTSTRUCT& ps = painting.ps;
    const HDC dc = painting.dc;
    const UINT dpi = DpiOf(window);
    const std::vector<Native*> inside = Surfaces.Within(form);
    for (Native* s : inside)
        if (s->kind == NativeKind::Image && PlainSurfaces<Native>::Shown(*s))
            PaintImage(dc, *s, dpi);
    for (Native* s : inside)
        if (s->kind == NativeKind::Image && PlainSurfaces<Native>::Shown(*s)) {
            auto* image = static_cast<TImage*>(s->owner);
            if (!image->Picture->HasBitmap() || std::as_const(*image->Picture->Bitmap).Pixels() == nullptr)
                continue;
            const RECT at = InForm(*s);
            const RECT shown = ToDeviceRect(RECT{at.left, at.top,
                                                 at.left + std::min<LONG>(image->Picture->Bitmap->Width, s->bounds.width),
                                                 at.top + std::min<LONG>(image->Picture->Bitmap->Height, s->bounds.height)},
                                            dpi);
            ExcludeClipRect(dc, shown.left, shown.top, shown.right, shown.bottom);
        }
    FillRect(dc, &ps.rcPaint, GetSysColorBrush(COLOR_BTNFACE));
    for (Native* s : inside)
        if (s->kind == NativeKind::Panel && PlainSurfaces<Native>::Shown(*s))
            if (auto* panel = dynamic_cast<TPanel*>(s->owner)) {
                RECT edge = InForm(*s);
                Bevel(dc, edge, panel->BevelOuter, dpi);
                InflateRect(&edge, -1, -1);
                Bevel(dc, edge, panel->BevelInner, dpi);
            }
}

// The form's client area in the library's pixels, and its frame's place.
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
    b.width = ToPixel(client.right - client.left, dpi);
    b.height = ToPixel(client.bottom - client.top, dpi);
    const Bounds old = form.bounds;
    form.bounds = b;
    if (form.shown && ReportsChange(NativeKind::Form, old, b)) {
        ReportGeometry(*form.owner);
        InvalidateRect(window, nullptr, FALSE);
    }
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

} // namespace

void StartPlatform(StartMode mode)
{
    if (Started)
        return;
    Mode = mode;
    Instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    type.lpfnWndProc = FormProcedure;
    type.hInstance = Instance;
    type.hIcon = LoadIconW(Instance, L"MAINICON");
    type.hIconSm = static_cast<HICON>(LoadImageW(Instance, L"MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                GetSystemMetrics(SM_CYSMICON), 0));
    type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    type.lpszClassName = FormClass;
    if (RegisterClassExW(&type) == 0) {
        std::fprintf(stderr, "equitide: cannot register the window class (error %lu)\n", GetLastError());
        std::exit(1);
    }
    Started = true;
}

RunEnd RunPlatform(Native* main)
{
    if (main != nullptr)
        ShowNative(*main);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return RunEnd::Closed;
}

void EndPlatform() noexcept
{
    if (!Started)
        return;
    UnregisterClassW(FormClass, Instance);
    Started = false;
}

bool PlatformStarted() { return Started; }

void AbandonPlatform() noexcept {}

void ShowFailure(Native* window, const std::exception& error)
{
    // The capture ends before the message box runs its own loop.
    CancelMouseCapture();
    HWND owner = window != nullptr ? window->window : nullptr;
    if (GetCapture() != nullptr) {
        ReleasingCapture = true;
        ReleaseCapture();
        ReleasingCapture = false;
    }
    MessageBoxW(owner, Wide(error.what()).c_str(), L"equitide", MB_OK | MB_ICONERROR);
}

Native* CreateNative(TControl& owner, NativeKind kind, Native*)
{
    Native* native = Surfaces.Make(owner, kind);
    if (kind != NativeKind::Form)
        return native;
    native->window = CreateWindowExW(FormExStyle, FormClass, L"", FormStyle, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                     CW_USEDEFAULT, nullptr, nullptr, Instance, nullptr);
    if (native->window == nullptr) {
        std::fprintf(stderr, "equitide: cannot make a window (error %lu)\n", GetLastError());
        std::exit(1);
    }
    SetWindowLongPtrW(native->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(native));
    return native;
}

void DestroyNative(Native* native) noexcept
{
    if (native->window != nullptr) {
        SetWindowLongPtrW(native->window, GWLP_USERDATA, 0);
        DestroyWindow(native->window);
    }
    Surfaces.Destroy(native);
}

Bounds GetBounds(const Native& native) { return native.bounds; }

void SetBounds(Native& native, const Bounds& b)
{
    const Bounds old = native.bounds;
    if (SameBounds(b, old))
        return;
    if (native.window != nullptr) {
        // Placed by its frame, sized by its client area.
        const UINT dpi = DpiOf(native.window);
        const RECT frame = FrameFor(native.window, int(ToDevice(b.width, dpi)), int(ToDevice(b.height, dpi)));
        Placing = true;
        SetWindowPos(native.window, nullptr, b.left, b.top, frame.right - frame.left, frame.bottom - frame.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        Placing = false;
        // What the system made of it (a screen too small, a least size),
        // reported once.
        ReadGeometry(native.window, native);
        return;
    }
    if (Surfaces.Shown(native))
        Invalidate(native);
    native.bounds = b;
    if (!Surfaces.Shown(native))
        return;
    Invalidate(native);
    if (ReportsChange(native.kind, old, b))
        ReportGeometry(*native.owner);
}

bool IsHidden(const Native& native) { return !native.shown; }

// The form and everything in it become visible at once; each control then
// reports its geometry, in the order they were made.
void ShowNative(Native& native)
{
    const std::vector<Native*> shown = Surfaces.Within(native);
    for (Native* surface : shown)
        surface->shown = true;
    if (native.window != nullptr && Mode != StartMode::Hidden) {
        NoteHostWindow(native.window, native);
        ShowWindow(native.window, SW_SHOW);
        UpdateWindow(native.window);
        WatchHostWindow(native.window, native);
    }
    for (Native* surface : shown) {
        Invalidate(*surface);
        ReportGeometry(*surface->owner);
    }
}

// GDI's update region unites the rectangles, and the paint's clip keeps
// every copy inside it.
void RequestRepaint(Native& native, std::span<const TRect> damage)
{
    for (const TRect& r : damage)
        Invalidate(native, &r);
}

std::string GetTitle(const Native& native)
{
    if (native.window == nullptr)
        return native.title;
    std::wstring text(std::size_t(GetWindowTextLengthW(native.window)) + 1, L'\0');
    text.resize(std::size_t(GetWindowTextW(native.window, text.data(), int(text.size()))));
    return Narrow(text);
}

void SetTitle(Native& native, const std::string& title)
{
    native.title = title;
    if (native.window != nullptr)
        SetWindowTextW(native.window, Wide(title).c_str());
}

// A top-down 32-bit DIB's pixel: the word 0x00RRGGBB, the top byte unused.
const PixelLayout PlatformPixels = PixelLayout::Xrgb;

} // namespace equitide::forms
