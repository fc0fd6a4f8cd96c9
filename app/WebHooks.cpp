// What the web page offers its tests and benchmarks besides the window
// itself: the Sun angle and the picture's bitmap, the scene drawn on demand, the tidal
// ranges over a sweep of Sun angles, drawn by the window's own DrawScene, and
// the range a press at each pixel of a picture gives, with the handler's own
// arithmetic. Both fill a buffer the caller provides and return how many
// they filled, fewer when the model failed.
#include "window/FrmMain.h"
#include "scene/Scene.h"

#include <emscripten.h>

#include <cstdint>
#include <numbers>
#include <string>
#include <utility>

extern "C" {

// steps + 1 ranges in millimetres, for the Sun angles -pi + i * 2 pi / steps.
EMSCRIPTEN_KEEPALIVE int equitide_sweep_ranges(int steps, std::int32_t* out)
{
    if (steps < 1 || FrmMain == nullptr)
        return 0;
    const double pi = std::numbers::pi;
    const double step = 2 * pi / steps;
    const double kept = SunAngle;
    int filled = 0;
    try {
        for (int i = 0; i <= steps; ++i) {
            SunAngle = -pi + i * step;
            FrmMain->DrawScene();
            const std::string caption = FrmMain->Caption;
            out[i] = std::stoi(caption.substr(caption.find(' ') + 1));
            filled = i + 1;
        }
        SunAngle = kept;
        FrmMain->DrawScene();
    } catch (...) {
        SunAngle = kept;
    }
    return filled;
}

// width * height ranges, row by row: the range a press at (x, y) of a
// width x height picture gives.
EMSCRIPTEN_KEEPALIVE int equitide_pointer_ranges(int width, int height, std::int32_t* out)
{
    if (width < 1 || height < 1)
        return 0;
    const double kept = SunAngle;
    TProfile profile;
    int filled = 0;
    try {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                SunAngle = equitide::PointerAngle(x, y, width, height);
                out[filled] = EvaluateTide(profile).TideRange;
                ++filled;
            }
    } catch (...) {
    }
    SunAngle = kept;
    return filled;
}

// The Sun angle that the handlers set last, for the tests to draw the same
// picture with the desktop's tool.
EMSCRIPTEN_KEEPALIVE double equitide_sun_angle() { return SunAngle; }

// The picture's bitmap: its pixels as the program holds them, row by row
// (null when it has none), for the tests to compare with what the page shows.
EMSCRIPTEN_KEEPALIVE const std::uint32_t* equitide_picture_pixels()
{
    if (FrmMain == nullptr || !FrmMain->ImgDisplay->Picture->HasBitmap())
        return nullptr;
    const TBitmap& bitmap = *FrmMain->ImgDisplay->Picture->Bitmap;
    return bitmap.Pixels();
}

// Draws the scene n times at the present size and Sun angle and paints each
// drawing whole, as if the bitmap had been written from outside, for the
// benchmarks; returns how many drawings were made.
EMSCRIPTEN_KEEPALIVE int equitide_draw_scene(int n)
{
    if (FrmMain == nullptr)
        return 0;
    TBitmap* bitmap = FrmMain->ImgDisplay->Picture->Bitmap;
    int drawn = 0;
    try {
        for (; drawn < n; ++drawn) {
            bitmap->Changed();
            FrmMain->DrawScene();
            static_cast<void>(std::as_const(*bitmap).Pixels());
        }
    } catch (...) {
    }
    return drawn;
}

// Fills the picture's bitmap n times with one box, the floor of any
// drawing, then draws the scene again; for the benchmarks.
EMSCRIPTEN_KEEPALIVE int equitide_fill(int n)
{
    if (FrmMain == nullptr)
        return 0;
    TBitmap* bitmap = FrmMain->ImgDisplay->Picture->Bitmap;
    TCanvas* canvas = bitmap->Canvas;
    for (int i = 0; i < n; ++i) {
        bitmap->Changed();
        canvas->Brush.Color = i % 2 ? clBlack : clWhite;
        canvas->Pen.Color = canvas->Brush.Color;
        canvas->Rectangle(0, 0, bitmap->Width, bitmap->Height);
        static_cast<void>(std::as_const(*bitmap).Pixels());
    }
    bitmap->Changed();
    try {
        FrmMain->DrawScene();
    } catch (...) {
    }
    return n;
}

} // extern "C"
