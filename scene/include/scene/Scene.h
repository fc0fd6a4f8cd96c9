// How the scene maps the model onto the picture, and the caption it writes.
// Pixel coordinates are rounded once, from values evaluated in extended
// precision (a 64-bit mantissa), halves to even.
#pragma once

#include "tide/Angle.h"
#include "tide/RK4.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>

// Normalised display coordinates (u right, v up, the picture spanning -0.5 to
// 0.5) of the surface point at angle phi and radius r: sea level at 0.4 of
// the picture, and a tenth of the picture for each metre of height.
double ProfileX(double phi, double r);
double ProfileY(double phi, double r);

// The scene's own helpers, kept out of the global namespace.
namespace equitide {

// The scene's extended real: a 64-bit mantissa, every result rounded to
// nearest, ties to even. Where long double is that format (x86-64's x87
// unit) it is long double itself. Elsewhere (WebAssembly's and ARM's long
// double has a 113-bit mantissa, computed in software) it is held in the
// processor's own integers, sign, 64-bit mantissa and exponent: each sum,
// difference and product is formed exactly in 128 bits and rounded once, as
// the x87 unit does, so that the picture is the same. The cosine, sine and
// arc tangent are computed in double-double arithmetic and rounded once to
// 64 bits. The x87 unit's results are given for values in the range of
// doubles' normal numbers; the scene's lie well inside it (beyond, there is
// no overflow to infinity and no gradual underflow).
// EQUITIDE_EMULATED_EXTENDED forces that on x86-64 too, with __float128, so
// that it can be checked against the real thing.
#if LDBL_MANT_DIG == 64 && !defined(EQUITIDE_EMULATED_EXTENDED)
#define EQUITIDE_EXTENDED_IS_LONG_DOUBLE 1

using Extended = long double;

inline Extended Cos(Extended x) { return std::cos(x); }
inline Extended Sin(Extended x) { return std::sin(x); }
inline Extended Atan2(Extended y, Extended x) { return std::atan2(y, x); }

#else
#define EQUITIDE_EXTENDED_IS_LONG_DOUBLE 0

#if LDBL_MANT_DIG == 64
__extension__ typedef __float128 ExtendedWide;
#elif LDBL_MANT_DIG == 113
using ExtendedWide = long double;
#else
#error "no 113-bit floating-point type to compute the extended reals' functions in"
#endif

class Extended {
public:
    Extended() = default;
    // Rounds x to 64 bits; a long double literal such as 0.1L thus becomes the
    // constant the x87 unit holds.
    Extended(long double x);
    // Exact.
    Extended(double x);
    Extended(int x);

    explicit operator double() const;
    // Exact: the value has a 64-bit mantissa.
    explicit operator long double() const;

    friend Extended operator+(Extended a, Extended b);
    friend Extended operator-(Extended a, Extended b);
    friend Extended operator*(Extended a, Extended b);
    friend Extended operator/(Extended a, Extended b);
    friend Extended Cos(Extended x);
    friend Extended Sin(Extended x);
    friend Extended Atan2(Extended y, Extended x);
    friend std::int32_t Round(Extended x);

private:
    enum class Kind : std::uint8_t { Finite, Infinite, NaN };
    static Extended FromWide(ExtendedWide x);
    ExtendedWide ToWide() const;

    // A finite value is (-1)^negative * mantissa * 2^exponent, the mantissa's
    // top bit set, or zero (mantissa 0) with its sign.
    std::uint64_t mantissa = 0;
    std::int32_t exponent = 0;
    bool negative = false;
    Kind kind = Kind::Finite;
};

Extended Cos(Extended x);
Extended Sin(Extended x);
Extended Atan2(Extended y, Extended x);

#endif

// The Sun at the start: straight up, the double nearest pi/2.
inline constexpr double StartSunAngle = std::numbers::pi / 2;
static_assert(StartSunAngle == 1.5707963267948966);

// The angle at which the scene places surface point k of the profile.
double ProfileAngle(int k);

// The radius at which the scene draws surface point k: normalised so that the
// mean of the profile is the Earth's radius.
double ScaledRadius(const TProfile& profile, const TTideResult& tide, int k);

// The nearest integer to x, a tie going to the even one.
std::int32_t Round(Extended x);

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
