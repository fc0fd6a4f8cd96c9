// The model alone: one whole evaluation and one force pair.
#include "tide/RK4.h"

#include <benchmark/benchmark.h>

namespace {

void BM_EvaluateTide(benchmark::State& state)
{
    SunAngle = 1.5707963267948966;
    TProfile profile;
    for (auto _ : state) {
        benchmark::DoNotOptimize(EvaluateTide(profile));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_EvaluateTide);

void BM_ForcePair(benchmark::State& state)
{
    SunAngle = 1.5707963267948966;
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

