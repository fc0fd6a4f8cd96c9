// How the scene maps the model onto the picture, and the caption it writes.
// Pixel coordinates are rounded once, from values evaluated in extended
// precision (long double, 64-bit mantissa), halves to even.
#pragma once

#include "tide/RK4.h"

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

// The Sun at the start: straight up, the double nearest pi/2.
inline constexpr double StartSunAngle = std::numbers::pi / 2;
static_assert(StartSunAngle == 1.5707963267948966);

// The angle at which the scene places surface point k of the profile.
double ProfileAngle(int k);

// The radius at which the scene draws surface point k: normalised so that the
// mean of the profile is the Earth's radius.
double ScaledRadius(const TProfile& profile, const TTideResult& tide, int k);

// The nearest integer to x, a tie going to the even one.
std::int32_t Round(long double x);

// The Sun angle that points from the picture's centre at pixel (x, y) of a
// width x height picture, in (-pi, pi].
double PointerAngle(int x, int y, int width, int height);

// The title-bar text, "Tidenhub: 174 mm".
std::string TideCaption(std::int32_t tideRange);

} // namespace equitide
