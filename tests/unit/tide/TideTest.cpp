#include "Digits.h"
#include "MathFailures.h"
#include "tide/Angle.h"
#include "tide/RK4.h"

#include <gtest/gtest.h>

#include <array>
#include <cfenv>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double R = EarthRadius;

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
    if (reference == "0")
        EXPECT_EQ(actual, 0.0) << where;
    else if (reference == "~0")
        EXPECT_LT(std::fabs(actual), 1e-14) << where;
    else
        EXPECT_TRUE(MatchesDigits(actual, reference)) << where;
}

// Angles of every size and both signs: the quarter turns k nearest x 2/pi
// (modulo 4), the remainder x - k pi/2, and cos x and sin x. Computed with
// mpmath at 1500 bits, each value rounded to the nearest double (ties to
// even), the remainder as that double and the double nearest the rest.
struct AngleCase {
    const char* name;
    double x;
    int quadrant;
    double remainderHi, remainderLo;
    double cos, sin;
};

const std::vector<AngleCase> AngleCases{
    {"Half", 0.5, 0, 0x1.0000000000000p-1, 0x0.0p+0, 0x1.c1528065b7d50p-1, 0x1.eaee8744b05f0p-2},
    {"StartAngle", 0x1.921fb54442d18p+0, 1, -0x1.1a62633145c07p-54, 0x1.f1976b7ed8fbcp-110, 0x1.1a62633145c07p-54,
     0x1.0000000000000p+0},
    {"NearMinusHalfTurn", -3.14159, 2, 0x1.6428a6aa4698ap-19, -0x1.cceba3f91f197p-73, -0x1.fffffffff8420p-1,
     -0x1.6428a6aa44cd0p-19},
    {"JustBeyondATurn", 7.0, 0, 0x1.6f0255dde973ep-1, -0x1.a62633145c06ep-56, 0x1.81ff79ed92017p-1,
     0x1.50608c26d0a08p-1},
    {"MinusTen", -10.0, 2, -0x1.268380ccde2ddp-1, 0x1.3c9ca64f45053p-55, -0x1.ad9ac890c6b1fp-1, 0x1.1689ef5f34f52p-1},
    {"ThousandAndAHalf", 1000.5, 1, -0x1.8e60ada43567bp-4, 0x1.92f2e65702e26p-58, 0x1.8dbff75eb664fp-4,
     0x1.fd948c50a7a0dp-1},
    {"MinusHundredThousands", -123456.789, 1, -0x1.a77d6fd0b81c6p-5, 0x1.83680732a7923p-59, 0x1.a74d27c41b22ap-5,
     0x1.ff50e60ab53f9p-1},
    {"Million", 1e6, 0, -0x1.6e254d0f6b398p-2, -0x1.d69e1a79085e8p-56, 0x1.df9df9906d32cp-1, -0x1.6664b2568d867p-2},
    {"TwoAndAHalfBillion", 2.5e9, 3, -0x1.04b9ef621e213p-3, 0x1.657eb834d03afp-57, -0x1.0405c948a5d7bp-3,
     -0x1.fbdb4637488f7p-1},
    {"MinusThreeQuadrillion", -3e15, 0, -0x1.78163e567c86ap-5, -0x1.782708a14fc16p-59, 0x1.ff75e5df884a4p-1,
     -0x1.77f46d55870efp-5},
    {"TenToThe18", 1e18, 3, 0x1.e5fdbc6609140p-4, -0x1.881e92fe3428bp-60, 0x1.e4da072c0759ap-4, -0x1.fc66798d05d2ep-1},
    {"TenToThe22", 1e22, 3, 0x1.19eab99633cd8p-1, -0x1.269e0fc062c98p-57, 0x1.0be2cef01c8f4p-1, -0x1.b453ab76bf397p-1},
    {"MinusTenToThe22", -1e22, 1, -0x1.19eab99633cd8p-1, 0x1.269e0fc062c98p-57, 0x1.0be2cef01c8f4p-1,
     0x1.b453ab76bf397p-1},
    // The double whose remainder is the smallest of all, 2^-61 (6381956970095103 2^797).
    {"NearestToAQuarterTurnMultiple", 0x1.6ac5b262ca1ffp+849, 1, 0x1.14ae72e6ba22fp-61, -0x1.73eef1477d90ep-118,
     -0x1.14ae72e6ba22fp-61, 0x1.0000000000000p+0},
    {"TenToThe300", 1e300, 3, -0x1.39e51e3b9d3d4p-1, 0x1.be718ff3ea04ap-57, -0x1.2699022adc4c1p-1,
     -0x1.a2c16b010e385p-1},
    {"TenToThe308", 1e308, 2, -0x1.e1ddb71a19305p-2, -0x1.9652d603e4dd6p-57, -0x1.c859a523ff229p-1,
     0x1.d0472b6b4d936p-2},
    {"MinusLargest", -0x1.fffffffffffffp+1023, 2, 0x1.453020ff06b39p-8, 0x1.afad1027849e8p-62, -0x1.fffe62ecfab75p-1,
     -0x1.452fc98b34e97p-8},
};

TEST(Angle, ReductionIsExact)
{
    for (const AngleCase& c : AngleCases) {
        const TReducedAngle r = ReduceAngle(c.x);
        EXPECT_EQ(r.Quadrant, c.quadrant) << c.name;
        // Hi - remainderHi is exact: the two lie within a factor of two.
        const double error = (r.Hi - c.remainderHi) + (r.Lo - c.remainderLo);
        EXPECT_LE(std::fabs(error), std::ldexp(std::fabs(c.remainderHi), -100)) << c.name;
    }
}

TEST(Angle, PreciseDirectionRoundsToTheNearest)
{
    for (const AngleCase& c : AngleCases) {
        const TPreciseDirection d = PreciseDirection(c.x);
        EXPECT_EQ(d.CosHi + d.CosLo, c.cos) << c.name;
        EXPECT_EQ(d.SinHi + d.SinLo, c.sin) << c.name;
    }
}

// Where the model reduces an angle itself, Cosine and Sine are the nearest
// doubles; elsewhere they are the C library's as they are (glibc's cos of
// NearestToAQuarterTurnMultiple, for one, is 8 units off, -0x1.14ae72e6ba227p-61).
TEST(Angle, CosineAndSineReduceWhereTheLibraryCannot)
{
    for (const AngleCase& c : AngleCases) {
        if (ReducesHere(c.x)) {
            EXPECT_EQ(Cosine(c.x), c.cos) << c.name;
            EXPECT_EQ(Sine(c.x), c.sin) << c.name;
        } else {
            EXPECT_EQ(Cosine(c.x), std::cos(c.x)) << c.name;
            EXPECT_EQ(Sine(c.x), std::sin(c.x)) << c.name;
        }
    }
    for (double x : {0.0, 0.5, Pi, -Pi, LargestPlainAngle, -LargestPlainAngle})
        EXPECT_FALSE(ReducesHere(x)) << x;
    for (double x : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_FALSE(ReducesHere(x));
        EXPECT_TRUE(std::isnan(Cosine(x)));
        EXPECT_TRUE(std::isnan(Sine(x)));
    }
}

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
    const std::vector<std::pair<const char*, Term>> terms{
        {"CentrifugalX", CentrifugalX}, {"CentrifugalY", CentrifugalY}, {"EarthGravityX", EarthGravityX},
        {"EarthGravityY", EarthGravityY}, {"MoonTideX", MoonTideX},     {"MoonTideY", MoonTideY},
        {"SunTideX", SunTideX},         {"SunTideY", SunTideY},         {"ForceX", ForceX},
        {"ForceY", ForceY}};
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

// Far beyond a turn the Sun's direction needs the exact remainder: with the
// x87 unit's 66-bit pi, 1e22 gave 818 mm.
TEST(Evaluation, RangeAtLargeSunAngles)
{
    TProfile profile{};
    for (auto [angle, range] : {std::pair{7.0, 702}, std::pair{1e6, 859}, std::pair{1e18, 205}, std::pair{1e22, 503},
                                std::pair{-1e22, 503}, std::pair{1e308, 822}, std::pair{-0x1.fffffffffffffp+1023, 917}}) {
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
    EXPECT_THROW(RK4Integrate(values.data(), 4, 0, 0, 1), EMathError);
}

TEST(Evaluation, FailuresBeforeTheModelDoNotCount)
{
    // A division by zero, an overflow and an invalid operation outside the model.
    std::feraiseexcept(FE_DIVBYZERO | FE_OVERFLOW | FE_INVALID);
    TProfile profile{};
    SunAt sun(Pi / 2);
    EXPECT_EQ(EvaluateTide(profile).TideRange, 174);
#ifdef EQUITIDE_EXPLICIT_MATH_CHECKS
    // Built to check explicitly, the model neither reads nor clears the
    // status flags: what raised them is still to be seen.
    EXPECT_NE(std::fetestexcept(FE_DIVBYZERO), 0);
#endif
    std::feclearexcept(FE_ALL_EXCEPT);
}

} // namespace
