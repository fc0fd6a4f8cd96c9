#include "tide/RK4.h"

#include "tide/Angle.h"

#include <cfenv>
#include <cmath>

double SunAngle = 0;
double SunGM = GMSun;
bool Dragging = false;
TFrmMain* FrmMain = nullptr;

// Where the floating-point unit keeps status flags (x86-64), the arithmetic
// records its own failures and the model reads the flags once it is done.
// WebAssembly has none (its C libraries define FE_ALL_EXCEPT as 0 and lack
// FE_DIVBYZERO and its kin), so there the model checks the results of its
// divisions and the radii it stores, and keeps the same record itself.
// EQUITIDE_EXPLICIT_MATH_CHECKS chooses the checks on any machine, so that
// they can be tested where the flags exist. The divisions by constants and
// by the step count cannot fail and stay plain.
#if defined(FE_DIVBYZERO) && defined(FE_INVALID) && defined(FE_OVERFLOW) && FE_ALL_EXCEPT != 0 \
    && !defined(EQUITIDE_EXPLICIT_MATH_CHECKS)
#define EQUITIDE_MATH_FLAGS 1
#else
#define EQUITIDE_MATH_FLAGS 0
#endif

namespace {

#if EQUITIDE_MATH_FLAGS

constexpr int DivisionByZero = FE_DIVBYZERO;
constexpr int InvalidOperation = FE_INVALID;
constexpr int Overflow = FE_OVERFLOW;
constexpr int FailureFlags = DivisionByZero | InvalidOperation | Overflow;

void ClearMathFailures()
{
    std::feclearexcept(FailureFlags);
}

int RaisedMathFailures()
{
    return std::fetestexcept(FailureFlags);
}

// The flags see every operation; nothing to add.
inline double Divide(double numerator, double denominator)
{
    return numerator / denominator;
}

inline void NoteStoredResults(const double*, int) {}

#else

constexpr int DivisionByZero = 1;
constexpr int InvalidOperation = 2;
constexpr int Overflow = 4;

// The failures since the last clear, as the flags would hold them.
thread_local int MathFailures = 0;

void ClearMathFailures()
{
    MathFailures = 0;
}

int RaisedMathFailures()
{
    return MathFailures;
}

// What a division of these operands raises. With finite inputs to the model
// an infinite denominator can only come from an earlier overflow, and this
// is where such an infinity would vanish from the results (x / inf is 0), so
// it counts as that overflow.
[[gnu::cold]] void NoteDivision(double numerator, double denominator)
{
    if (std::isnan(numerator) || std::isnan(denominator))
        return; // a NaN passes through quietly; its cause was noted
    if (denominator == 0) {
        if (numerator == 0)
            MathFailures |= InvalidOperation;
        else if (!std::isinf(numerator))
            MathFailures |= DivisionByZero;
    } else if (std::isinf(denominator)) {
        MathFailures |= std::isinf(numerator) ? InvalidOperation : Overflow;
    } else if (!std::isinf(numerator)) {
        MathFailures |= Overflow; // finite over finite, too large to hold
    }
}

inline double Divide(double numerator, double denominator)
{
    const double quotient = numerator / denominator;
    if (!std::isfinite(quotient) || std::isinf(denominator))
        NoteDivision(numerator, denominator);
    return quotient;
}

// Every intermediate value of a step flows into the radius it stores; a NaN
// never disappears on the way, and an infinity only in a division by it,
// noted there. So a NaN stored means an invalid operation on the way, an
// infinity an overflow (or a division by zero, noted where it happened).
void NoteStoredResults(const double* values, int count)
{
    for (int i = 0; i < count; ++i) {
        if (std::isnan(values[i]))
            MathFailures |= InvalidOperation;
        else if (std::isinf(values[i]))
            MathFailures |= Overflow;
    }
}

#endif

// The model runs with the failures cleared and looks at them when it is
// done, so a failed evaluation surfaces as an exception, never as a value.
// When several occurred, the first of this order names them.
void RaiseOnMathError()
{
    const int raised = RaisedMathFailures();
    if (raised == 0)
        return;
    ClearMathFailures();
    if (raised & DivisionByZero)
        throw EMathError("Floating point division by zero");
    if (raised & InvalidOperation)
        throw EMathError("Invalid floating point operation");
    throw EMathError("Floating point overflow");
}

} // namespace

double DistCubed(double m)
{
    const double root = std::sqrt(m);
    return (root * root) * root;
}

double CentrifugalX(double phi, double r)
{
    const double w = EarthRotationRate;
    return ((w * w) * r) * std::cos(phi);
}

double CentrifugalY(double phi, double r)
{
    const double w = EarthRotationRate;
    return ((w * w) * r) * std::sin(phi);
}

double EarthGravityX(double phi, double r)
{
    return Divide(std::cos(phi) * (-GMEarth), r * r);
}

double EarthGravityY(double phi, double r)
{
    return Divide(std::sin(phi) * (-GMEarth), r * r);
}

double MoonTideX(double phi, double r)
{
    const double D = MoonDistance;
    const double c = std::cos(phi);
    const double s = std::sin(phi);
    const double u = D - r * c;
    const double m = (r * s) * (r * s) + u * u;
    const double d3 = DistCubed(m);
    return GMMoon * (Divide(u, d3) - 1 / (D * D));
}

double MoonTideY(double phi, double r)
{
    const double D = MoonDistance;
    const double c = std::cos(phi);
    const double s = std::sin(phi);
    const double u = D - r * c;
    const double m = (r * s) * (r * s) + u * u;
    const double d3 = DistCubed(m);
    return Divide(s * (-GMMoon * r), d3);
}

// The Sun's direction comes from Cosine and Sine (tide/Angle.h): for a Sun
// angle of any size the same on every machine.
double SunTideX(double phi, double r)
{
    const double S = SunDistance;
    const double theta = SunAngle;
    const double a = S * Cosine(theta) - r * std::cos(phi);
    const double b = S * Sine(theta) - r * std::sin(phi);
    const double m = a * a + b * b;
    const double d3 = DistCubed(m);
    return SunGM * (Divide(a, d3) - Cosine(theta) / (S * S));
}

double SunTideY(double phi, double r)
{
    const double S = SunDistance;
    const double theta = SunAngle;
    const double a = S * Cosine(theta) - r * std::cos(phi);
    const double b = S * Sine(theta) - r * std::sin(phi);
    const double m = a * a + b * b;
    const double d3 = DistCubed(m);
    return SunGM * (Divide(b, d3) - Sine(theta) / (S * S));
}

double ForceX(double phi, double r)
{
    return ((CentrifugalX(phi, r) + EarthGravityX(phi, r)) + MoonTideX(phi, r)) + SunTideX(phi, r);
}

double ForceY(double phi, double r)
{
    return ((CentrifugalY(phi, r) + EarthGravityY(phi, r)) + MoonTideY(phi, r)) + SunTideY(phi, r);
}

double SurfaceSlope(double phi, double r)
{
    const double c = std::cos(phi);
    const double s = std::sin(phi);
    const double Fx = ForceX(phi, r);
    const double Fy = ForceY(phi, r);
    const double numerator = (s * Fx - c * Fy) * r;
    const double denominator = c * Fx + s * Fy;
    return Divide(numerator, denominator);
}

double Derivative(double x, double y)
{
    return SurfaceSlope(x, y);
}

double RK4Step(double x, double y, double h)
{
    constexpr double OneSixth = 1.0 / 6.0;
    const double k1 = Derivative(x, y) * h;
    const double k2 = Derivative(x + h * 0.5, y + k1 * 0.5) * h;
    const double k3 = Derivative(x + h * 0.5, y + k2 * 0.5) * h;
    const double k4 = Derivative(x + h, y + k3) * h;
    return y + (((2 * k2 + k1) + 2 * k3) + k4) * OneSixth;
}

void RK4Integrate(double* values, int n, double x0, double y0, double span)
{
    values[0] = y0;
    if (n <= 0)
        return;
    ClearMathFailures();
    const double h = span / n;
    for (int i = 0; i < n; ++i) {
        const double x = x0 + i * h;
        values[i + 1] = RK4Step(x, values[i], h);
    }
    NoteStoredResults(values + 1, n);
    RaiseOnMathError();
}

TTideResult EvaluateTide(TProfile& profile)
{
    constexpr double FullTurn = 2 * std::numbers::pi;
    static_assert(FullTurn == 6.283185307179586);
    // The sum that a profile whose mean is the Earth's radius has.
    constexpr double Normalisation = (ProfileSteps + 1) * EarthRadius;
    static_assert(Normalisation == 414570000);

    RK4Integrate(profile.data(), ProfileSteps, 0, EarthRadius, FullTurn);

    double minRadius = profile[0];
    double maxRadius = profile[0];
    double sum = profile[0];
    for (int k = 1; k <= ProfileSteps; ++k) {
        sum = sum + profile[k];
        if (profile[k] < minRadius)
            minRadius = profile[k];
        else if (profile[k] > maxRadius)
            maxRadius = profile[k];
    }
    const double scale = Divide(Normalisation, sum);
    RaiseOnMathError();
    // Rounds to nearest, ties to even: the model never changes the rounding mode.
    const auto range = static_cast<std::int32_t>(std::nearbyint((maxRadius - minRadius) * 1000));
    return {minRadius, maxRadius, scale, range};
}
