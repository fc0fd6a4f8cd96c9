// The model alone, in a process that has not painted yet: one whole
// evaluation and one force pair. These run before the window benchmarks,
// which start Qt; run on their own, they say so.
#include "tide/RK4.h"
#include "scene/Scene.h"

#include <benchmark/benchmark.h>

namespace {

// True, after skipping the benchmark, once Qt has started.
bool SkippedAfterPainting(benchmark::State& state)
{
    if (FrmMain == nullptr)
        return false;
    state.SkipWithError("the window has started: this measures the model before any painting");
    return true;
}

void BM_EvaluateTide(benchmark::State& state)
{
    if (SkippedAfterPainting(state))
        return;
    SunAngle = equitide::StartSunAngle;
    TProfile profile;
    for (auto _ : state) {
        benchmark::DoNotOptimize(EvaluateTide(profile));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_EvaluateTide);

void BM_ForcePair(benchmark::State& state)
{
    if (SkippedAfterPainting(state))
        return;
    SunAngle = equitide::StartSunAngle;
    double phi = 0.3, r = EarthRadius;
    for (auto _ : state) {
        benchmark::DoNotOptimize(phi);
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(ForceX(phi, r));
        benchmark::DoNotOptimize(ForceY(phi, r));
    }
}
BENCHMARK(BM_ForcePair);

} // namespace

