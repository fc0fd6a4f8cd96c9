#include "Scene.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace {

// A full turn in extended precision: doubling the extended pi is exact.
constexpr long double TwoPi = 2 * std::numbers::pi_v<long double>;
// (checked where long double is the 80-bit type)
static_assert(std::numeric_limits<long double>::digits != 64 || TwoPi == 6.283185307179586476925286766559005768L);

// The distance from the centre, in picture units, at which the scene draws
// radius r: sea level at 0.4, and a tenth of the picture per metre of height.
long double DisplayDistance(double r)
{
    return (static_cast<long double>(r) - EarthRadius) * 0.1L + 0.4L;
}

} // namespace

double ProfileX(double phi, double r)
{
    return static_cast<double>(std::cos(static_cast<long double>(phi)) * DisplayDistance(r));
}

double ProfileY(double phi, double r)
{
    return static_cast<double>(std::sin(static_cast<long double>(phi)) * DisplayDistance(r));
}

namespace equitide {

std::int32_t Round(long double x)
{
    // lrint rounds in the current mode, which the program leaves at nearest-even.
    return static_cast<std::int32_t>(std::lrint(x));
}

double ProfileAngle(int k)
{
    if (k == 0)
        return 0;
    return static_cast<double>((k * TwoPi) * 0.015625L);
}

double ScaledRadius(const TProfile& profile, const TTideResult& tide, int k)
{
    return tide.ProfileScale * profile[static_cast<std::size_t>(k)];
}

double PointerAngle(int x, int y, int width, int height)
{
    const long double dy = height * 0.5L - y;
    const long double dx = x - width * 0.5L;
    return static_cast<double>(std::atan2(dy, dx));
}

std::string TideCaption(std::int32_t tideRange)
{
    return "Tidenhub: " + std::to_string(tideRange) + " mm";
}

} // namespace equitide
