#include "tide/RK4.h"

#include "tide/Angle.h"

#include <cfenv>
#include <cmath>
#include <cstring>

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

namespace {

// The cosine and sine of an angle, taken once for every term that needs them:
// a point's direction serves all of the force's terms and the slope, the Sun's
// direction every point of an integration. cos and sin depend on their
// argument alone, so sharing them changes no result; it saves most of the
// work, since a compiler is not always able to share them itself (that takes
// inlining each term into the slope).
struct TDirection {
    double c;
    double s;
};

// emscripten's C library (musl) has sincos, with the same reduction and the
// same kernels as its sin and cos, so it gives their very bits at the cost of
// about one of them. GCC calls glibc's sincos by itself; clang does not for
// WebAssembly.
TDirection DirectionAt(double phi)
{
#if defined(__EMSCRIPTEN__)
    TDirection d;
    ::sincos(phi, &d.s, &d.c);
    return d;
#else
    return {std::cos(phi), std::sin(phi)};
#endif
}

// What the Sun's terms read of the globals.
struct TSun {
    double c; // Cosine(SunAngle)
    double s; // Sine(SunAngle)
    double gm; // SunGM
};

TSun CurrentSun()
{
    const double theta = SunAngle;
    return {Cosine(theta), Sine(theta), SunGM};
}

struct TPair {
    double x;
    double y;
};

// The terms at the point (r cos phi, r sin phi), from the direction of phi.
// The x and y components of the Moon's and the Sun's terms share the
// distance to the body.
inline TPair Centrifugal(TDirection d, double r)
{
    const double w = EarthRotationRate;
    return {((w * w) * r) * d.c, ((w * w) * r) * d.s};
}

inline TPair EarthGravity(TDirection d, double r)
{
    return {Divide(d.c * (-GMEarth), r * r), Divide(d.s * (-GMEarth), r * r)};
}

inline TPair MoonTide(TDirection d, double r)
{
    const double D = MoonDistance;
    const double u = D - r * d.c;
    const double m = (r * d.s) * (r * d.s) + u * u;
    const double d3 = DistCubed(m);
    return {GMMoon * (Divide(u, d3) - 1 / (D * D)), Divide(d.s * (-GMMoon * r), d3)};
}

inline TPair SunTide(TDirection d, double r, const TSun& sun)
{
    const double S = SunDistance;
    const double a = S * sun.c - r * d.c;
    const double b = S * sun.s - r * d.s;
    const double m = a * a + b * b;
    const double d3 = DistCubed(m);
    return {sun.gm * (Divide(a, d3) - sun.c / (S * S)), sun.gm * (Divide(b, d3) - sun.s / (S * S))};
}

// Force, Slope and Step are inlined into the integration: where the calling
// convention passes and returns structures in memory (WebAssembly's), a call
// would store and load every direction and force pair on the way.
[[gnu::always_inline]] inline TPair Force(TDirection d, double r, const TSun& sun)
{
    const TPair centrifugal = Centrifugal(d, r);
    const TPair earth = EarthGravity(d, r);
    const TPair moon = MoonTide(d, r);
    const TPair sunTide = SunTide(d, r, sun);
    return {((centrifugal.x + earth.x) + moon.x) + sunTide.x, ((centrifugal.y + earth.y) + moon.y) + sunTide.y};
}

[[gnu::always_inline]] inline double Slope(TDirection d, double r, const TSun& sun)
{
    const TPair F = Force(d, r, sun);
    const double numerator = (d.s * F.x - d.c * F.y) * r;
    const double denominator = d.c * F.x + d.s * F.y;
    return Divide(numerator, denominator);
}

// One step from x, whose direction the caller gives; the two middle
// evaluations lie at the same angle. The end's angle and direction are left
// for the next step, which mostly starts there.
struct TStepEnd {
    double angle;
    TDirection direction;
};

[[gnu::always_inline]] inline double Step(double x, TDirection start, double y, double h, const TSun& sun,
                                          TStepEnd& end)
{
    constexpr double OneSixth = 1.0 / 6.0;
    const TDirection middle = DirectionAt(x + h * 0.5);
    end.angle = x + h;
    end.direction = DirectionAt(end.angle);
    const double k1 = Slope(start, y, sun) * h;
    const double k2 = Slope(middle, y + k1 * 0.5, sun) * h;
    const double k3 = Slope(middle, y + k2 * 0.5, sun) * h;
    const double k4 = Slope(end.direction, y + k3, sun) * h;
    return y + (((2 * k2 + k1) + 2 * k3) + k4) * OneSixth;
}

bool SameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

double CentrifugalX(double phi, double r)
{
    return Centrifugal(DirectionAt(phi), r).x;
}

double CentrifugalY(double phi, double r)
{
    return Centrifugal(DirectionAt(phi), r).y;
}

double EarthGravityX(double phi, double r)
{
    return EarthGravity(DirectionAt(phi), r).x;
}

double EarthGravityY(double phi, double r)
{
    return EarthGravity(DirectionAt(phi), r).y;
}

double MoonTideX(double phi, double r)
{
    return MoonTide(DirectionAt(phi), r).x;
}

double MoonTideY(double phi, double r)
{
    return MoonTide(DirectionAt(phi), r).y;
}

// The Sun's direction comes from Cosine and Sine (tide/Angle.h): for a Sun
// angle of any size the same on every machine.
double SunTideX(double phi, double r)
{
    return SunTide(DirectionAt(phi), r, CurrentSun()).x;
}

double SunTideY(double phi, double r)
{
    return SunTide(DirectionAt(phi), r, CurrentSun()).y;
}

double ForceX(double phi, double r)
{
    return Force(DirectionAt(phi), r, CurrentSun()).x;
}

double ForceY(double phi, double r)
{
    return Force(DirectionAt(phi), r, CurrentSun()).y;
}

double SurfaceSlope(double phi, double r)
{
    return Slope(DirectionAt(phi), r, CurrentSun());
}

double Derivative(double x, double y)
{
    return SurfaceSlope(x, y);
}

double RK4Step(double x, double y, double h)
{
    TStepEnd end;
    return Step(x, DirectionAt(x), y, h, CurrentSun(), end);
}

void RK4Integrate(double* values, int n, double x0, double y0, double span)
{
    values[0] = y0;
    if (n <= 0)
        return;
    ClearMathFailures();
    // SunAngle and SunGM stay as they are during the integration.
    const TSun sun = CurrentSun();
    const double h = span / n;
    // A step starts where the last one ended unless x0 + i * h rounds
    // otherwise than the last x plus h (a quarter of the profile's steps);
    // only the same bits may share a direction (sin -0 is -0).
    TStepEnd last{x0, DirectionAt(x0)};
    for (int i = 0; i < n; ++i) {
        const double x = x0 + i * h;
        const TDirection start = SameBits(x, last.angle) ? last.direction : DirectionAt(x);
        values[i + 1] = Step(x, start, values[i], h, sun, last);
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
