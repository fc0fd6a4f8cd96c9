// Integrations that the arithmetic cannot carry through, each with the
// failure it raises: shared by the model's tests and the sweep program that
// compares builds of the model.
#pragma once

#include "tide/RK4.h"

#include <limits>
#include <string>

struct TMathFailureCase {
    const char* Name;
    double Sun;  // SunAngle during the call
    int Steps;   // n of RK4Integrate; 0 calls EvaluateTide instead
    double X0, Y0, Span;
    const char* Message;
};

inline constexpr TMathFailureCase MathFailureCases[] = {
    // The Earth's gravity divides by r * r = 0 (and by the same 0 into -0 at
    // angle 0, an invalid operation: the division by zero is named first).
    {"from_the_centre", std::numbers::pi / 2, 4, 0, 0, 1, "Floating point division by zero"},
    // The square of a tiny radius underflows to 0, with the same result.
    {"from_a_tiny_radius", std::numbers::pi / 2, 4, 0, 1e-200, 1, "Floating point division by zero"},
    // At the Moon's position the distance vanishes: 0 / 0 in the Moon's terms.
    {"at_the_moon", std::numbers::pi / 2, 1, 0, MoonDistance, 0, "Invalid floating point operation"},
    // The same in the Sun's terms, with the Sun on the Moon's line.
    {"at_the_sun", 0, 1, 0, SunDistance, 0, "Invalid floating point operation"},
    // The squares of the distances overflow; divided by them the infinity
    // vanishes and every stored radius is finite.
    {"far_out_on_the_moon_line", std::numbers::pi / 2, 1, 0, 1e200, 0, "Floating point overflow"},
    // Far out off the line the overflows meet as inf / inf.
    {"far_out_off_the_line", std::numbers::pi / 2, 1, 0, 1e200, 1, "Invalid floating point operation"},
    // The Sun's direction has no cosine.
    {"sun_at_infinity", std::numeric_limits<double>::infinity(), 0, 0, 0, 0, "Invalid floating point operation"},
};

// Runs the case; returns its message, or an empty string if nothing failed.
inline std::string MathFailureOf(const TMathFailureCase& c)
{
    const double saved = SunAngle;
    SunAngle = c.Sun;
    std::string message;
    try {
        if (c.Steps > 0) {
            double values[8]{};
            RK4Integrate(values, c.Steps, c.X0, c.Y0, c.Span);
        } else {
            TProfile profile{};
            EvaluateTide(profile);
        }
    } catch (const EMathError& e) {
        message = e.what();
    }
    SunAngle = saved;
    return message;
}
