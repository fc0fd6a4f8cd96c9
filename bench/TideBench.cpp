// The model alone: one whole evaluation and one force pair.
#include "tide/RK4.h"
#include "window/Scene.h"

#include <benchmark/benchmark.h>

namespace {

void BM_EvaluateTide(benchmark::State& state)
{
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

