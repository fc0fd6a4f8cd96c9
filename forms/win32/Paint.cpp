// Painting the form's window: the images' bitmaps, then, around them, the
// form's face and the panels' bevels, so that no pixel is painted twice.
#include "Native.h"
#include "Scale.h"

#include "forms/ExtCtrls.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace equitide::forms::win32 {

namespace {

// The bitmap an image shows, if it has pixels.
const TBitmap* BitmapOf(const Native& native)
{
    auto* image = dynamic_cast<TImage*>(native.owner);
    if (image == nullptr || !image->Picture->HasBitmap() || std::as_const(*image->Picture->Bitmap).Pixels() == nullptr)
        return nullptr;
    return image->Picture->Bitmap;
}

// Copies an image's bitmap into the device context: as it is at a scale of
// 1, else each device pixel takes the picture pixel it shows.
void PaintImage(HDC dc, const Native& native, UINT dpi)
{
    const TBitmap* shown = BitmapOf(native);
    if (shown == nullptr)
        return;
    const TBitmap& bitmap = *shown;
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
    if (dpi == UnscaledDpi) {
        // The bitmap's own rows, top-down: its words are GDI's 0x00RRGGBB.
        info.bmiHeader.biWidth = bitmap.Width;
        info.bmiHeader.biHeight = -int(bitmap.Height);
        SetDIBitsToDevice(dc, at.left, at.top, DWORD(width), DWORD(height), 0, 0, 0, UINT(bitmap.Height),
                          bitmap.Pixels(), &info, DIB_RGB_COLORS);
        return;
    }
    const Magnified scaled =
        Magnify(bitmap.Pixels(), std::size_t(bitmap.Width), int(at.left), int(at.top), width, height, dpi);
    const int w = int(scaled.device.right - scaled.device.left), h = int(scaled.device.bottom - scaled.device.top);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    SetDIBitsToDevice(dc, int(scaled.device.left), int(scaled.device.top), DWORD(w), DWORD(h), 0, 0, 0, UINT(h),
                      scaled.words.data(), &info, DIB_RGB_COLORS);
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

} // namespace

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
            const TBitmap* bitmap = BitmapOf(*s);
            if (bitmap == nullptr)
                continue;
            const RECT at = InForm(*s);
            const LONG width = std::min<LONG>(bitmap->Width, s->bounds.width);
            const LONG height = std::min<LONG>(bitmap->Height, s->bounds.height);
            const RECT shown = ToDeviceRect(RECT{at.left, at.top, at.left + width, at.top + height}, dpi);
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

} // namespace equitide::forms::win32
