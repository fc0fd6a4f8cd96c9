// The controls' surfaces in a web page: an element each, placed by the
// library's layout. The page's script (equitide-page.js) reports pointer
// input, the viewport's size and the moments to paint back through the
// functions exported at the end of this file.
#include "forms/ExtCtrls.h"
#include "forms/FormReader.h"
#include "forms/Forms.h"
#include "private/Damage.h"
#include "private/PlainSurfaces.h"

#include <emscripten.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace equitide::forms {

class Native : public PlainSurface {
public:
    using PlainSurface::PlainSurface;

    // What an image's next paint puts into its canvas: the whole bitmap, or
    // what changed since the last paint, in the element's pixels.
    bool wholePending = false;
    Damage damage;
};

namespace {
// The surfaces by their number in the page.
PlainSurfaces<Native> Surfaces;
} // namespace

} // namespace equitide::forms

// The page's side, in JavaScript: each surface is an element made by the page.
// clang-format off
EM_JS(void, equitide_page_create, (int id, int kind, int parent), {
    Module.equitidePage.create(id, kind, parent);
});
EM_JS(void, equitide_page_destroy, (int id), {
    Module.equitidePage.destroy(id);
});
EM_JS(void, equitide_page_place, (int id, int left, int top, int width, int height), {
    Module.equitidePage.place(id, left, top, width, height);
});
EM_JS(void, equitide_page_show, (int id, const char* name, int outer, int inner), {
    Module.equitidePage.show(id, UTF8ToString(name), outer, inner);
});
EM_JS(void, equitide_page_request_paint, (int id), {
    Module.equitidePage.requestPaint(id);
});
EM_JS(void, equitide_page_put_pixels, (int id, const void* pixels, int width, int height, const int* rects, int count), {
    const bytes = width > 0 && height > 0 ? new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4) : null;
    Module.equitidePage.putPixels(id, bytes, width, height, rects ? new Int32Array(HEAPU8.buffer, rects, count * 4) : null);
});
EM_JS(void, equitide_page_set_title, (const char* title, int drawn), {
    Module.equitidePage.setTitle(UTF8ToString(title), drawn !== 0);
});
// clang-format on

namespace equitide::forms {

namespace {
// The element is blank, or shows another size: the next paint puts all of it.
void RepaintWhole(Native& native)
{
    native.wholePending = true;
    native.damage.Clear();
    equitide_page_request_paint(native.id);
}
} // namespace

Native* CreateNative(TControl& owner, NativeKind kind, Native* parent)
{
    Native* native = Surfaces.Make(owner, kind);
    equitide_page_create(native->id, int(kind), parent != nullptr ? parent->id : -1);
    return native;
}

void DestroyNative(Native* native) noexcept
{
    equitide_page_destroy(native->id);
    Surfaces.Destroy(native);
}

Bounds GetBounds(const Native& native) { return native.bounds; }

void SetBounds(Native& native, const Bounds& b)
{
    Surfaces.Place(native, b, NoStep{}, [](Native& placed, const Bounds& old) {
        equitide_page_place(placed.id, placed.bounds.left, placed.bounds.top, placed.bounds.width,
                            placed.bounds.height);
        // A resized element is blank until it is painted again.
        if (Surfaces.Shown(placed) && placed.kind == NativeKind::Image &&
            (placed.bounds.width != old.width || placed.bounds.height != old.height))
            RepaintWhole(placed);
    });
}

bool IsHidden(const Native& native) { return !native.shown; }

void ShowNative(Native& native)
{
    // The form and everything in it become visible at once; each control
    // then reports its geometry, in the order they were made, as a window
    // system reports a newly shown window's controls.
    Surfaces.ShowAll(
        native,
        [](const std::vector<Native*>& shown) {
            for (Native* surface : shown) {
                int outer = 0, inner = 0;
                if (const auto* panel = dynamic_cast<const TPanel*>(surface->owner)) {
                    outer = panel->BevelOuter;
                    inner = panel->BevelInner;
                }
                equitide_page_show(surface->id, surface->owner->Name.c_str(), outer, inner);
            }
        },
        [](Native& surface) {
            if (surface.kind == NativeKind::Image)
                RepaintWhole(surface);
        });
}

// The rectangles of every redraw until the next paint are marked in the
// element's cells, and the paint puts what the damage's rule makes of them:
// the same rule as a single redraw's, so that many small changes between two
// frames become a few rectangles or one paint of the whole.
void RequestRepaint(Native& native, std::span<const TRect> damage)
{
    if (!native.wholePending) {
        const int width = native.bounds.width, height = native.bounds.height;
        // Marks made for another size no longer say where the changes are.
        bool whole = native.damage.Any() && (native.damage.Width() != width || native.damage.Height() != height);
        if (!whole) {
            try {
                native.damage.Size(width, height);
            } catch (const std::bad_alloc&) {
                whole = true;
            }
        }
        if (whole) {
            native.wholePending = true;
            native.damage.Clear();
        } else {
            for (const TRect& r : damage)
                native.damage.Mark(r);
        }
    }
    equitide_page_request_paint(native.id);
}

std::string GetTitle(const Native& native) { return native.title; }

void SetTitle(Native& native, const std::string& title)
{
    native.title = title;
    // Once the form definition is read, only the scene sets the caption: at
    // the end of every drawing.
    if (native.kind == NativeKind::Form && native.owner == Application->MainForm())
        equitide_page_set_title(title.c_str(), static_cast<TForm*>(native.owner)->Loaded());
}

} // namespace equitide::forms

using namespace equitide::forms;

namespace {

TForm* MainForm() { return Application->MainForm(); }

} // namespace

// What the page reports. Positions are in pixels of the form's client area.
extern "C" {

EMSCRIPTEN_KEEPALIVE void equitide_resize(int width, int height)
{
    if (TForm* form = MainForm()) {
        Bounds b = GetBounds(form->Surface());
        b.width = std::max(width, 0);
        b.height = std::max(height, 0);
        SetBounds(form->Surface(), b);
    }
}

EMSCRIPTEN_KEEPALIVE void equitide_mouse(int input, int button, int shift, double x, double y)
{
    TForm* form = MainForm();
    if (form == nullptr || input < 0 || input > 3 || button < 0 || button > 2)
        return;
    // The pixel under the position, the edge of what an int holds far away.
    const auto pixel = [](double v) {
        constexpr double limit = 2147483647.0;
        return std::isnan(v) ? INT_MIN : int(std::clamp(std::floor(v), -limit - 1, limit));
    };
    ReportMouse(*form, static_cast<TMouseInput>(input), static_cast<TMouseButton>(button),
                TShiftState(static_cast<std::uint8_t>(shift)), pixel(x), pixel(y));
}

EMSCRIPTEN_KEEPALIVE void equitide_blur() { CancelMouseCapture(); }

// The page lost an image's pixels (its graphics context went away): the
// next paint puts all of it.
EMSCRIPTEN_KEEPALIVE void equitide_repaint(int id)
{
    if (Native* surface = Surfaces.Find(id); surface != nullptr && surface->kind == NativeKind::Image)
        RepaintWhole(*surface);
}

// Paints an image surface: the bitmap's own memory, already in the page's
// byte order, from the top-left, where it changed since the last paint (or
// all of it); the page fills the rest.
EMSCRIPTEN_KEEPALIVE void equitide_paint(int id)
{
    Native* surface = Surfaces.Find(id);
    if (surface == nullptr)
        return;
    Native& native = *surface;
    auto* image = dynamic_cast<TImage*>(native.owner);
    if (image == nullptr)
        return;
    const TBitmap* bitmap = image->Picture->HasBitmap() ? image->Picture->Bitmap : nullptr;
    // Reading the pixels paints what was drawn, which may add damage.
    const std::uint32_t* pixels = bitmap != nullptr ? std::as_const(*bitmap).Pixels() : nullptr;
    const bool whole = native.wholePending;
    native.wholePending = false;
    std::span<const TRect> rects;
    if (whole)
        native.damage.Clear();
    else
        rects = native.damage.Collect();
    if (!whole && rects.empty())
        return;
    static_assert(sizeof(TRect) == 4 * sizeof(int));
    const int* at = whole ? nullptr : &rects.front().Left;
    if (pixels == nullptr)
        equitide_page_put_pixels(id, nullptr, 0, 0, at, int(rects.size()));
    else
        equitide_page_put_pixels(id, pixels, bitmap->Width, bitmap->Height, at, int(rects.size()));
}

} // extern "C"
