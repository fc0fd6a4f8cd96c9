// The tide model: the force field on a particle of water, the slope of the
// water surface, its Runge-Kutta integration once around the Earth, and the
// evaluation of the resulting profile. Plain functions of doubles; the only
// outside values they read are the globals SunAngle and SunGM.
#pragma once

#include <array>
#include <cstdint>
#include <numbers>
#include <stdexcept>

class TFrmMain;

// Direction of the Sun in radians, counter-clockwise from the Moon (+x).
extern double SunAngle;
// True from a press on the picture until the next release or double-click.
extern bool Dragging;
// The one main window; set before its constructor runs, null until then.
extern TFrmMain* FrmMain;

// Physical constants, SI units. The odd values (a sidereal day of 86164 s,
// G = 6.672e-11, a solar mass of 2.98e30 kg) are the model's own.
static_assert(std::numbers::pi == 3.141592653589793);
inline constexpr double EarthRotationRate = 2 * std::numbers::pi / 86164;
inline constexpr double GMEarth = 3.9871872e14;
inline constexpr double GMMoon = 4.90392e12;
inline constexpr double GMSun = 1.988256e20;
inline constexpr double MoonDistance = 3.84403e8;
inline constexpr double SunDistance = 1.495e11;
inline constexpr double EarthRadius = 6378000;

// The gravitational constant and the solar mass that GMSun is made of; their
// product is GMSun to the bit, so that a solar mass given as 2.98e30 kg
// computes exactly what the program does.
inline constexpr double GravitationalConstant = 6.672e-11;
inline constexpr double SolarMass = 2.98e30;
static_assert(GravitationalConstant * SolarMass == GMSun);

// The Sun's gravitational parameter that the Sun's terms use, in m^3/s^2:
// GMSun, unless a caller (the command-line tool) shows another solar mass.
extern double SunGM;

// The profile: 64 steps once around the Earth, so 65 radii, entry k at the
// angle k * 2pi / 64; entry 64 is computed by the last step, not copied.
inline constexpr int ProfileSteps = 64;
using TProfile = std::array<double, ProfileSteps + 1>;

// A division by zero, an invalid operation or an overflow inside the model.
// Raised instead of handing an infinity or a NaN on as if it were a result.
class EMathError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Force field, accelerations in m/s^2 at the point (r cos phi, r sin phi).
double DistCubed(double m);
double CentrifugalX(double phi, double r);
double CentrifugalY(double phi, double r);
double EarthGravityX(double phi, double r);
double EarthGravityY(double phi, double r);
double MoonTideX(double phi, double r);
double MoonTideY(double phi, double r);
double SunTideX(double phi, double r);
double SunTideY(double phi, double r);
double ForceX(double phi, double r);
double ForceY(double phi, double r);

// dr/dphi of the water surface through (phi, r), in metres per radian.
double SurfaceSlope(double phi, double r);
// The right-hand side f(x, y) of dy/dx = f(x, y) for the integrator.
double Derivative(double x, double y);
// One classical fourth-order Runge-Kutta step from (x, y) over h.
double RK4Step(double x, double y, double h);
// Writes entries 0 to n of values: the radius at x0 + i * span / n, from y0.
// Throws EMathError if the arithmetic fails on the way.
void RK4Integrate(double* values, int n, double x0, double y0, double span);

struct TTideResult {
    double MinRadius;
    double MaxRadius;
    double ProfileScale;
    std::int32_t TideRange;
};

// Integrates the profile for the current SunAngle into the caller's storage
// and evaluates its extremes, normalisation factor and tidal range (mm).
// Throws EMathError if the arithmetic fails on the way.
TTideResult EvaluateTide(TProfile& profile);
