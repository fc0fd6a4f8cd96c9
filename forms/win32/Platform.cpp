// The platform on Windows, on the Win32 API and GDI: start-up and end, the
// failure's message and the surfaces that the library asks for. The form's
// window is in Window.cpp, its painting in Paint.cpp, its window procedure
// in Procedure.cpp, the watch for wine's X window in HostWindow.cpp and the
// form's pixels on a scaled device in Scale.h.
#include "Native.h"
#include "Scale.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace equitide::forms {

namespace win32 {
PlainSurfaces<Native> Surfaces;
} // namespace win32

using namespace win32;

namespace {

bool Started = false;
StartMode Mode = StartMode::Screen;
HINSTANCE Instance = nullptr;
constexpr wchar_t FormClass[] = L"equitide.Form";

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
    ReleaseHeldMouse();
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
    if (native.window != nullptr) {
        if (SameBounds(b, native.bounds))
            return;
        // Placed by its frame, sized by its client area.
        const UINT dpi = DpiOf(native.window);
        const RECT frame = FrameFor(native.window, int(FirstDevice(b.width, dpi)), int(FirstDevice(b.height, dpi)));
        Placing = true;
        SetWindowPos(native.window, nullptr, b.left, b.top, frame.right - frame.left, frame.bottom - frame.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        Placing = false;
        // What the system made of it (a screen too small, a least size),
        // reported once.
        ReadGeometry(native.window, native);
        return;
    }
    // A control drawn in the form's window: repainted where it was and
    // where it is.
    const auto repaint = [](const Native& surface, auto&&...) {
        if (Surfaces.Shown(surface))
            Invalidate(surface);
    };
    Surfaces.Place(native, b, repaint, repaint);
}

bool IsHidden(const Native& native) { return !native.shown; }

// The form and everything in it become visible at once; each control then
// reports its geometry, in the order they were made.
void ShowNative(Native& native)
{
    Surfaces.ShowAll(
        native,
        [&native](const std::vector<Native*>&) {
            if (native.window != nullptr && Mode != StartMode::Hidden) {
                NoteHostWindow(native.window, native);
                ShowWindow(native.window, SW_SHOW);
                UpdateWindow(native.window);
                WatchHostWindow(native.window, native);
            }
        },
        [](const Native& surface) { Invalidate(surface); });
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
