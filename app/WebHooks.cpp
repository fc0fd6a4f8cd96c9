// What the web page offers its tests and benchmarks besides the window
// itself: the scene drawn on demand, the tidal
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

// Draws the scene n times at the present size and Sun angle, for the
// benchmarks; returns how many drawings were made.
EMSCRIPTEN_KEEPALIVE int equitide_draw_scene(int n)
{
    if (FrmMain == nullptr)
        return 0;
    int drawn = 0;
    try {
        for (; drawn < n; ++drawn)
            FrmMain->DrawScene();
    } catch (...) {
    }
    return drawn;
}

} // extern "C"
