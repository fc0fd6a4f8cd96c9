// How the scene maps the model onto the picture, and the caption it writes.
// Pixel coordinates are rounded once, from values evaluated in extended
// precision (a 64-bit mantissa), halves to even.
#pragma once

#include "scene/Extended.h"
#include "scene/ExtendedMath.h"
#include "tide/Angle.h"
#include "tide/RK4.h"

#include <cstdint>
#include <numbers>
#include <string>

namespace equitide {

// The Sun at the start: straight up, the double nearest pi/2.
inline constexpr double StartSunAngle = std::numbers::pi / 2;
static_assert(StartSunAngle == 1.5707963267948966);

// The angle at which the scene places surface point k of the profile.
double ProfileAngle(int k);

// Normalised display coordinates (u right, v up, the picture spanning -0.5 to
// 0.5) of the surface point at angle phi and radius r: sea level at 0.4 of
// the picture, and a tenth of the picture for each metre of height.
double ProfileX(double phi, double r);
double ProfileY(double phi, double r);

// The radius at which the scene draws surface point k: normalised so that the
// mean of the profile is the Earth's radius.
double ScaledRadius(const TProfile& profile, const TTideResult& tide, int k);

// The cosine and sine of the Sun angle, in extended precision.
struct TSunDirection {
    Extended c;
    Extended s;
};

// The Sun's direction for an angle that the C library does not reduce exactly
// (ReducesHere in tide/Angle.h): PreciseDirection's double-double cosine and
// sine, each rounded once to the extended reals' 64 bits.
TSunDirection ReducedSunDirection(double sunAngle);

inline TSunDirection SunDirection(double sunAngle)
{
    if (ReducesHere(sunAngle))
        return ReducedSunDirection(sunAngle);
    return {Cos(static_cast<Extended>(sunAngle)), Sin(static_cast<Extended>(sunAngle))};
}

// Where DrawScene places its figures on a picture of the given size: the
// Earth circle's box edges Round(0.1 size) and Round(0.9 size) (also the
// Moon line's outer end), the left edge of " Mond ", the end of the Sun line
// and the top-left corner of " Sonne ". Inline, so that DrawScene computes
// them in place.
inline std::int32_t EarthNearEdge(int size)
{
    return Round(Extended(0.1L) * size);
}

inline std::int32_t EarthFarEdge(int size)
{
    return Round(Extended(0.9L) * size);
}

inline std::int32_t MoonLabelX(int width)
{
    return Round(Extended(0.75L) * width);
}

inline std::int32_t SunLineX(const TSunDirection& sun, int width)
{
    return Round((0.4L * sun.c + 0.5L) * width);
}

inline std::int32_t SunLineY(const TSunDirection& sun, int height)
{
    return Round((0.5L - 0.4L * sun.s) * height);
}

inline std::int32_t SunLabelX(const TSunDirection& sun, int width)
{
    return Round((0.15L * sun.c + 0.5L) * width) - 20;
}

inline std::int32_t SunLabelY(const TSunDirection& sun, int height)
{
    return Round((0.5L - 0.15L * sun.s) * height) - 8;
}

// The pixel column of normalised coordinate u on a picture of the given
// width, and the row of v on one of the given height.
inline std::int32_t ScreenX(double u, int width)
{
    return Round((0.5L + static_cast<Extended>(u)) * width);
}

inline std::int32_t ScreenY(double v, int height)
{
    return Round((0.5L - static_cast<Extended>(v)) * height);
}

// The Sun angle that points from the picture's centre at pixel (x, y) of a
// width x height picture, in (-pi, pi].
double PointerAngle(int x, int y, int width, int height);

// The title-bar text, "Tidenhub: 174 mm".
std::string TideCaption(std::int32_t tideRange);

} // namespace equitide
