#include "scene/Scene.h"

#include "DirectionCache.h"

#include <array>
#include <cfloat>
#include <cstdint>
#include <cstring>
#include <numbers>

namespace equitide {

namespace {

// A full turn in extended precision: doubling the extended pi is exact. The
// digits are spelled out: some C++ libraries' <numbers> give every type the
// pi of a double.
constexpr long double Pi = 3.141592653589793238462643383279502884L;
static_assert(LDBL_MANT_DIG != 64 || Pi == std::numbers::pi_v<long double>);
static_assert(2 * Pi == 6.283185307179586476925286766559005768L);
const Extended TwoPi = 2 * Pi;

// The distance from the centre, in picture units, at which the scene draws
// radius r: sea level at 0.4, and a tenth of the picture per metre of height.
Extended ComputeDisplayDistance(double r)
{
    return (static_cast<Extended>(r) - EarthRadius) * 0.1L + 0.4L;
}

// ProfileX and ProfileY of a point ask for the same radius one after the
// other, so the last distance is kept, found by the radius's whole 64 bits
// (as DirectionCache.cpp keeps directions, and right for the same reasons):
// where the extended reals are emulated its three operations cost more than
// the look-up. Each thread keeps its own.
Extended DisplayDistance(double r)
{
    struct Kept {
        std::uint64_t bits = 0;
        bool used = false;
        Extended distance;
    };
    thread_local Kept kept;
    std::uint64_t bits = 0;
    std::memcpy(&bits, &r, sizeof bits);
    if (!kept.used || kept.bits != bits) {
        kept.distance = ComputeDisplayDistance(r);
        kept.bits = bits;
        kept.used = true;
    }
    return kept.distance;
}

double ComputeProfileAngle(int k)
{
    if (k == 0)
        return 0;
    return static_cast<double>((k * TwoPi) * 0.015625L);
}

} // namespace

double ProfileX(double phi, double r)
{
    return static_cast<double>(DirectionOf(phi).c * DisplayDistance(r));
}

double ProfileY(double phi, double r)
{
    return static_cast<double>(DirectionOf(phi).s * DisplayDistance(r));
}

// The profile's angles, computed once: every redraw places its points there.
double ProfileAngle(int k)
{
    static const std::array<double, ProfileSteps + 1> angles = [] {
        std::array<double, ProfileSteps + 1> a{};
        for (int i = 0; i <= ProfileSteps; ++i)
            a[std::size_t(i)] = ComputeProfileAngle(i);
        return a;
    }();
    if (k < 0 || k > ProfileSteps)
        return ComputeProfileAngle(k);
    return angles[std::size_t(k)];
}

// Extended(hi) and Extended(lo) are exact; their sum rounds hi + lo once to
// 64 bits, on the x87 unit as in the emulation.
TSunDirection ReducedSunDirection(double sunAngle)
{
    const TPreciseDirection d = PreciseDirection(sunAngle);
    return {Extended(d.CosHi) + Extended(d.CosLo), Extended(d.SinHi) + Extended(d.SinLo)};
}

double ScaledRadius(const TProfile& profile, const TTideResult& tide, int k)
{
    return tide.ProfileScale * profile[static_cast<std::size_t>(k)];
}

double PointerAngle(int x, int y, int width, int height)
{
    const Extended dy = height * Extended(0.5L) - y;
    const Extended dx = x - width * Extended(0.5L);
    return static_cast<double>(Atan2(dy, dx));
}

std::string TideCaption(std::int32_t tideRange)
{
    return "Tidenhub: " + std::to_string(tideRange) + " mm";
}

} // namespace equitide
