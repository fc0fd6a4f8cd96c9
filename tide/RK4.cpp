#include "RK4.h"

#include <cfenv>
#include <cmath>

double SunAngle = 0;
bool Dragging = false;
TFrmMain* FrmMain = nullptr;

namespace {

constexpr int FailureFlags = FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW;

// The model runs with the failure flags cleared and looks at them when it is
// done, so a failed evaluation surfaces as an exception, never as a value.
void RaiseOnMathError()
{
    const int raised = std::fetestexcept(FailureFlags);
    if (raised == 0)
        return;
    std::feclearexcept(FailureFlags);
    if (raised & FE_DIVBYZERO)
        throw EMathError("Floating point division by zero");
    if (raised & FE_INVALID)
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
    return (std::cos(phi) * (-GMEarth)) / (r * r);
}

double EarthGravityY(double phi, double r)
{
    return (std::sin(phi) * (-GMEarth)) / (r * r);
}

double MoonTideX(double phi, double r)
{
    const double D = MoonDistance;
    const double c = std::cos(phi);
    const double s = std::sin(phi);
    const double u = D - r * c;
    const double m = (r * s) * (r * s) + u * u;
    const double d3 = DistCubed(m);
    return GMMoon * (u / d3 - 1 / (D * D));
}

double MoonTideY(double phi, double r)
{
    const double D = MoonDistance;
    const double c = std::cos(phi);
    const double s = std::sin(phi);
    const double u = D - r * c;
    const double m = (r * s) * (r * s) + u * u;
    const double d3 = DistCubed(m);
    return (s * (-GMMoon * r)) / d3;
}

double SunTideX(double phi, double r)
{
    const double S = SunDistance;
    const double theta = SunAngle;
    const double a = S * std::cos(theta) - r * std::cos(phi);
    const double b = S * std::sin(theta) - r * std::sin(phi);
    const double m = a * a + b * b;
    const double d3 = DistCubed(m);
    return GMSun * (a / d3 - std::cos(theta) / (S * S));
}

double SunTideY(double phi, double r)
{
    const double S = SunDistance;
    const double theta = SunAngle;
    const double a = S * std::cos(theta) - r * std::cos(phi);
    const double b = S * std::sin(theta) - r * std::sin(phi);
    const double m = a * a + b * b;
    const double d3 = DistCubed(m);
    return GMSun * (b / d3 - std::sin(theta) / (S * S));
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
    return numerator / denominator;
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
    std::feclearexcept(FailureFlags);
    const double h = span / n;
    for (int i = 0; i < n; ++i) {
        const double x = x0 + i * h;
        values[i + 1] = RK4Step(x, values[i], h);
    }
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
    const double scale = Normalisation / sum;
    RaiseOnMathError();
    // Rounds to nearest, ties to even: the model never changes the rounding mode.
    const auto range = static_cast<std::int32_t>(std::nearbyint((maxRadius - minRadius) * 1000));
    return {minRadius, maxRadius, scale, range};
}
