/*
 * Holds the tide model to reference numbers, layer by layer: single force terms, the surface
 * slope, the Runge-Kutta steps with the 65-entry profile, and last the evaluated tide with its
 * range in millimetres. The Sun's direction reaches the model through the global SunAngle, which
 * the tests set with a SunAt guard before calling it. Most expected values are digit strings,
 * compared by MatchesDigits directly or through ExpectEntry. The closing tests make the arithmetic
 * fail, or raise floating point flags beforehand, and check that the next evaluation is
 * unaffected.
 */
#include "Digits.h"
#include "MathFailures.h"
#include "tide/RK4.h"

#include <gtest/gtest.h>

#include <array>
#include <cfenv>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double R = EarthRadius;

// Sets the global SunAngle for one scope. The initialiser reads the old angle before the body
// overwrites it, and the destructor puts it back on every way out, so no angle leaks into the next
// test.
struct SunAt {
    explicit SunAt(double angle) : saved(SunAngle) { SunAngle = angle; }
    ~SunAt() { SunAngle = saved; }
    double saved;
};

// term(phi, r) evaluated with the Sun at the given angle.
double WithSunAt(double angle, double (*term)(double, double), double phi, double r)
{
    SunAt sun(angle);
    return term(phi, r);
}

// Drops the tide figures and keeps the radii: 65 entries, entry k at phi = k * 2 Pi / 64, so the
// first and the last stand for the same place.
TProfile ProfileFor(double angle)
{
    SunAt sun(angle);
    TProfile profile{};
    EvaluateTide(profile);
    return profile;
}

// "0" is an exact zero; "~0" a value that vanishes in exact arithmetic and
// comes out below 1e-14 in size; anything else is compared to its digits.
void ExpectEntry(double actual, const std::string& reference, const std::string& where)
{
    // EXPECT_EQ also accepts -0.0, which compares equal to 0.0. The "~0" entries need a bound
    // instead: in double std::cos(Pi / 2) is about 6.1e-17, so a product with it is tiny but not
    // zero.
    if (reference == "0")
        EXPECT_EQ(actual, 0.0) << where;
    else if (reference == "~0")
        EXPECT_LT(std::fabs(actual), 1e-14) << where;
    else
        EXPECT_TRUE(MatchesDigits(actual, reference)) << where;
}

// The argument is the squared distance: 4 is 2 squared, and 2 cubed is 8.
TEST(ForceField, DistCubed)
{
    EXPECT_EQ(DistCubed(4), 8);
    EXPECT_EQ(DistCubed(0), 0);
}

TEST(ForceField, TermsAtSixPoints)
{
    // Points (phi, SunAngle) at r = EarthRadius.
    const std::array<std::pair<double, double>, 6> points{
        {{0, 0}, {Pi / 2, 0}, {0, Pi / 2}, {Pi / 2, Pi / 2}, {Pi, 0}, {0.5, 2}}};
    using Term = double (*)(double, double);
    // The order must follow the rows of the table below, since terms[t] is checked against
    // table[t].
    const std::vector<std::pair<const char*, Term>> terms{
        {"CentrifugalX", CentrifugalX}, {"CentrifugalY", CentrifugalY}, {"EarthGravityX", EarthGravityX},
        {"EarthGravityY", EarthGravityY}, {"MoonTideX", MoonTideX},     {"MoonTideY", MoonTideY},
        {"SunTideX", SunTideX},         {"SunTideY", SunTideY},         {"ForceX", ForceX},
        {"ForceY", ForceY}};
    // Columns are the points A to F. ForceX is the sum of the four X terms: at A, -9.80161 +
    // 0.0339151 is about -9.7677. The force rows carry more digits because the tidal parts, near
    // 1e-6, would not show in six.
    const std::vector<std::array<std::string, 6>> table{
        {"3.39151e-2", "~0", "3.39151e-2", "~0", "-3.39151e-2", "2.97633e-2"},
        {"0", "3.39151e-2", "0", "3.39151e-2", "~0", "1.62597e-2"},
        {"-9.80161", "~0", "-9.80161", "~0", "9.80161", "-8.60173"},
        {"0", "-9.80161", "0", "-9.80161", "~0", "-4.69914"},
        {"1.12931e-6", "-1.36996e-8", "1.12931e-6", "-1.36996e-8", "-1.07447e-6", "9.84650e-7"},
        {"0", "-5.50412e-7", "0", "-5.50412e-7", "~0", "-2.75840e-7"},
        {"7.59086e-7", "-2.42867e-11", "-3.79519e-7", "~0", "-7.58989e-7", "-3.66568e-7"},
        {"0", "-3.79519e-7", "-2.42867e-11", "7.59086e-7", "~0", "-1.08741e-7"},
        {"-9.767697081", "-1.37239e-8", "-9.767698220", "-1.36996e-8", "9.767697136", "-8.571961668"},
        {"0", "-9.767699900", "-2.42867e-11", "-9.767698761", "~0", "-4.682884724"}};
    for (std::size_t t = 0; t < terms.size(); ++t)
        for (std::size_t p = 0; p < points.size(); ++p) {
            SunAt sun(points[p].second);
            ExpectEntry(terms[t].second(points[p].first, R), table[t][p],
                        std::string(terms[t].first) + " at point " + char('A' + p));
        }
}

TEST(ForceField, OnlySunTermsFollowTheSun)
{
    using Term = double (*)(double, double);
    for (Term term : {CentrifugalX, CentrifugalY, EarthGravityX, EarthGravityY, MoonTideX, MoonTideY}) {
        EXPECT_EQ(WithSunAt(2.5, term, 0.7, R), WithSunAt(0, term, 0.7, R));
    }
    // Shows that the angle really reaches a term; without this the loop above would also pass if
    // WithSunAt had no effect.
    EXPECT_NE(WithSunAt(2.5, SunTideX, 0.7, R), WithSunAt(0, SunTideX, 0.7, R));
}

TEST(Integration, SurfaceSlopeTable)
{
    const std::array<double, 3> sun{0, Pi / 4, Pi / 2};
    const std::array<double, 3> phi{0, Pi / 4, Pi / 2};
    const std::array<std::array<std::string, 3>, 3> table{{{"0", "-0.92061469", "0.0089612504"},
                                                           {"0.37173757", "-0.54887718", "-0.36279211"},
                                                           {"-1.58584e-5", "-0.17713961", "0.0089453930"}}};
    for (std::size_t i = 0; i < sun.size(); ++i)
        for (std::size_t j = 0; j < phi.size(); ++j) {
            SunAt at(sun[i]);
            ExpectEntry(SurfaceSlope(phi[j], R), table[i][j], "slope " + std::to_string(i) + "," + std::to_string(j));
        }
    SunAt at(0);
    EXPECT_EQ(SurfaceSlope(0, R), 0.0);
    EXPECT_EQ(Derivative(0.3, R), SurfaceSlope(0.3, R));
}

TEST(Integration, FirstStepAndProfileEntries)
{
    // step is the radius after a single step of 2 Pi / 64 from phi 0. The entries lie a quarter
    // turn apart, as 16 such steps make Pi / 2.
    struct Row {
        double sun;
        std::string step;
        std::array<std::string, 5> entries; // 0, 16, 32, 48, 64
    };
    const std::vector<Row> rows{
        {Pi / 2, "6377999.998212",
         {"6378000.000000", "6377999.826376", "6377999.988065", "6377999.826355", "6378000.000000"}},
        {0, "6377999.991071", {"6378000.000000", "6377999.082914", "6377999.988044", "6377999.082914", "6378000.000000"}},
        {Pi / 4, "6378000.030904",
         {"6378000.000000", "6377999.454645", "6377999.988069", "6377999.454649", "6378000.000000"}}};
    for (const Row& row : rows) {
        SunAt sun(row.sun);
        EXPECT_TRUE(MatchesDigits(RK4Step(0, R, 2 * Pi / 64), row.step)) << row.sun;
        std::array<double, 65> values{};
        RK4Integrate(values.data(), 64, 0, R, 2 * Pi);
        EXPECT_EQ(values[0], R);
        for (std::size_t i = 0; i < 5; ++i)
            EXPECT_TRUE(MatchesDigits(values[16 * i], row.entries[i])) << row.sun << " entry " << 16 * i;
    }
}

TEST(Integration, LastEntryIsComputedNotCopied)
{
    const TProfile profile = ProfileFor(Pi / 2);
    EXPECT_NE(profile[64], profile[0]);
    // The integration comes back to its starting place about 3e-9 too low. Doubles of this size
    // lie 9.3e-10 apart, so that is some three representable values, and the tolerance allows
    // about one.
    EXPECT_NEAR(profile[64], 6377999.999999997, 1e-9);
}

TEST(Integration, NoStepsWritesOnlyTheStart)
{
    std::array<double, 3> values{-1, -1, -1};
    RK4Integrate(values.data(), 0, 0, 42, 1);
    EXPECT_EQ(values[0], 42);
    EXPECT_EQ(values[1], -1);
    RK4Integrate(values.data(), -5, 0, 7, 1);
    EXPECT_EQ(values[0], 7);
    EXPECT_EQ(values[1], -1);
}

TEST(Integration, Symmetries)
{
    const TProfile inLine = ProfileFor(0);
    const TProfile up = ProfileFor(Pi / 2);
    const TProfile down = ProfileFor(-Pi / 2);
    // Mirroring phi to -phi takes entry k to entry 64 - k. With the Sun at angle 0 the profile is
    // its own mirror image; with the Sun at -Pi / 2 it mirrors the one for Pi / 2, so down[16]
    // pairs with up[48].
    for (std::size_t k = 0; k <= 64; ++k) {
        EXPECT_NEAR(inLine[k], inLine[64 - k], 1e-6) << k;
        EXPECT_NEAR(down[k], up[64 - k], 1e-6) << k;
    }
    // The side towards the Sun stands 21 micrometres higher than the far side.
    EXPECT_NEAR(up[16] - up[48], 21e-6, 1e-6);
    // The side towards the Moon stands about 12 mm above the far side, at every Sun angle.
    for (double angle : {0.0, 1.0, Pi / 2, 2.5, -2.0})
        EXPECT_NEAR(ProfileFor(angle)[0] - ProfileFor(angle)[32], 0.012, 0.0005) << angle;
}

TEST(Evaluation, ReferenceResults)
{
    struct Row {
        double sun;
        std::string min, max, sum, scale;
        std::size_t minAt, maxAt;
        int range;
    };
    // The range is max less min in rounded millimetres: 0.173645 m gives 174, 0.917086 m gives
    // 917. The scale is 65 Earth radii over the sum: 414570000 / 414569994.249285 =
    // 1.0000000138715.
    const std::vector<Row> rows{
        {Pi / 2, "6377999.826355", "6378000.000000", "414569994.249285", "1.0000000138715", 48, 0, 174},
        {0, "6377999.082914", "6378000.000000", "414569970.458476", "1.0000000712582", 16, 0, 917},
        {Pi / 4, "6377999.394579", "6378000.056319", "414569982.354338", "1.0000000425638", 51, 3, 662}};
    for (const Row& row : rows) {
        SunAt sun(row.sun);
        TProfile profile{};
        const TTideResult tide = EvaluateTide(profile);
        EXPECT_TRUE(MatchesDigits(tide.MinRadius, row.min)) << row.sun;
        EXPECT_TRUE(MatchesDigits(tide.MaxRadius, row.max)) << row.sun;
        // Compared by value, not by index, because entries can tie: with the Sun at 0, entries 16
        // and 48 both read 6377999.082914.
        EXPECT_NEAR(tide.MinRadius, profile[row.minAt], 1e-8) << row.sun;
        EXPECT_NEAR(tide.MaxRadius, profile[row.maxAt], 1e-8) << row.sun;
        double sum = 0;
        for (double r : profile)
            sum += r;
        EXPECT_TRUE(MatchesDigits(sum, row.sum)) << row.sun;
        EXPECT_TRUE(MatchesDigits(tide.ProfileScale, row.scale)) << row.sun;
        EXPECT_EQ(tide.TideRange, row.range) << row.sun;
    }
}

TEST(Evaluation, RangeOverTheSunAngle)
{
    int low = 1000, high = 0;
    TProfile profile{};
    for (int i = 0; i <= 720; ++i) {
        // Half a degree per step: i = 0 is -Pi, i = 180 is -Pi / 2 and i = 720 is Pi, so both ends
        // are included.
        SunAt sun(-Pi + i * (2 * Pi / 720));
        const TTideResult tide = EvaluateTide(profile);
        low = std::min(low, int(tide.TideRange));
        high = std::max(high, int(tide.TideRange));
        double mean = 0;
        for (double r : profile)
            mean += tide.ProfileScale * r;
        EXPECT_NEAR(mean / 65, R, 1e-8) << SunAngle;
    }
    EXPECT_EQ(low, 174);
    EXPECT_EQ(high, 917);
    for (auto [angle, range] : {std::pair{Pi, 917}, std::pair{-Pi / 2, 174}}) {
        SunAt sun(angle);
        EXPECT_EQ(EvaluateTide(profile).TideRange, range) << angle;
    }
}

TEST(Evaluation, FloatingPointFailureIsAnException)
{
    for (const TMathFailureCase& c : MathFailureCases) {
        EXPECT_EQ(MathFailureOf(c), c.Message) << c.Name;
        // The next evaluation is unaffected.
        TProfile profile{};
        SunAt sun(Pi / 2);
        EXPECT_EQ(EvaluateTide(profile).TideRange, 174) << c.Name;
    }
    // The failure is an exception of its own kind.
    std::array<double, 5> values{};
    // Four steps need five entries. EXPECT_THROW accepts EMathError and classes derived from it,
    // and fails on other exceptions.
    EXPECT_THROW(RK4Integrate(values.data(), 4, 0, 0, 1), EMathError);
}

TEST(Evaluation, FailuresBeforeTheModelDoNotCount)
{
    // A division by zero, an overflow and an invalid operation outside the model.
    std::feraiseexcept(FE_DIVBYZERO | FE_OVERFLOW | FE_INVALID);
    // The status flags are sticky: raised above, they are still set when EvaluateTide starts and
    // must not be taken for failures of its own.
    TProfile profile{};
    SunAt sun(Pi / 2);
    EXPECT_EQ(EvaluateTide(profile).TideRange, 174);
#ifdef EQUITIDE_EXPLICIT_MATH_CHECKS
    // Built to check explicitly, the model neither reads nor clears the
    // status flags: what raised them is still to be seen.
    EXPECT_NE(std::fetestexcept(FE_DIVBYZERO), 0);
#endif
    // The flags belong to the thread and outlive the test, so they are cleared for the tests that
    // follow.
    std::feclearexcept(FE_ALL_EXCEPT);
}

} // namespace
