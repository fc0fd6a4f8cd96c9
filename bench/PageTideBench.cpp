// The model in the web page: EvaluateTide called in a row, as the page's
// program calls it, from the same libraries with the same options, for
// bench/tide.mjs to time in the browser. The desktop's figure is
// BM_EvaluateTide (TideBench.cpp), at the same Sun angle.
#include "scene/Scene.h"
#include "tide/RK4.h"

#include <emscripten.h>

namespace {

// What the calls computed, kept so that none of them can be left out.
volatile double Kept = 0;

} // namespace

extern "C" {

// Evaluates the tide `calls` times at the start's Sun angle and returns the
// microseconds that each took, by the page's clock.
EMSCRIPTEN_KEEPALIVE double equitide_bench_evaluate_tide(int calls)
{
    SunAngle = equitide::StartSunAngle;
    TProfile profile;
    double sum = 0;
    const double start = emscripten_get_now();
    for (int i = 0; i < calls; ++i)
        sum = sum + EvaluateTide(profile).ProfileScale;
    const double elapsed = emscripten_get_now() - start;
    Kept = sum;
    return calls > 0 ? elapsed * 1000 / calls : 0;
}

} // extern "C"

int main() {}
