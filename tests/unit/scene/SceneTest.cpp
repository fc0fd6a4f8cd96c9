#include "Glyphs.h"
#include "forms/Graphics.h"
#include "window/FrmMain.h"
#include "scene/Scene.h"


#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {


using equitide::StartSunAngle;

constexpr double Pi = std::numbers::pi;

class Recorder : public TCanvasObserver {
public:
    void Operation(std::string_view line) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
};

// Draws the scene on a width x height picture of the (hidden) main window
// and returns its operations, the caption last.
std::vector<std::string> Trace(int width, int height, double angle)
{
    SunAngle = angle;
    Recorder recorder;
    const std::string caption = equitide::DrawSceneAt(width, height, &recorder);
    recorder.lines.push_back("Caption = \"" + caption + "\"");
    return recorder.lines;
}

BitmapPixels Picture() { return {*FrmMain->ImgDisplay->Picture->Bitmap}; }

// Positions in the trace: 0 Brush.Color, 1 Pen.Color, 2 Rectangle, 3 Pen.Color,
// 4 Ellipse, 5 MoveTo, 6 LineTo (Moon), 7 LineTo (Sun), 8 Font.Color,
// 9 TextOut Mond, 10 TextOut Sonne, 11 Pen.Color, 12 P0, 12 + k Pk, 77 Caption.
constexpr std::size_t P0 = 12;
// Every trace has this many lines; a test checks the count before it reads
// lines by position.
constexpr std::size_t TraceLines = 78;

TEST(Scene, DefaultPictureSequence)
{
    const auto lines = Trace(512, 512, StartSunAngle);
    ASSERT_EQ(lines.size(), TraceLines);
    const std::vector<std::string> head{"Brush.Color = clBlack", "Pen.Color = clBlack", "Rectangle(0, 0, 512, 512)",
                                        "Pen.Color = clGray",    "Ellipse(51, 51, 462, 462)", "MoveTo(461, 256)",
                                        "LineTo(256, 256)",      "LineTo(256, 51)",           "Font.Color = clGray",
                                        "TextOut(384, 248, \" Mond \")", "TextOut(236, 171, \" Sonne \")",
                                        "Pen.Color = clWhite",   "MoveTo(465, 256)",          "LineTo(464, 235)"};
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + long(head.size())), head);
    EXPECT_EQ(lines[P0 + 16], "LineTo(256, 56)");
    EXPECT_EQ(lines[P0 + 32], "LineTo(47, 256)");
    EXPECT_EQ(lines[P0 + 48], "LineTo(256, 456)");
    EXPECT_EQ(lines[P0 + 63], "LineTo(464, 277)");
    EXPECT_EQ(lines[P0 + 64], "LineTo(465, 256)");
    EXPECT_EQ(lines.back(), "Caption = \"Tidenhub: 174 mm\"");
}

TEST(Scene, DistinguishingLines)
{
    struct Case {
        int width, height;
        double angle;
        std::vector<std::pair<std::size_t, std::string>> expected;
    };
    const std::vector<Case> cases{
        {512, 512, 0,
         {{7, "LineTo(461, 256)"}, {10, "TextOut(313, 248, \" Sonne \")"}, {P0, "MoveTo(484, 256)"},
          {P0 + 16, "LineTo(256, 75)"}, {P0 + 32, "LineTo(29, 256)"}, {P0 + 48, "LineTo(256, 437)"},
          {77, "Caption = \"Tidenhub: 917 mm\""}}},
        {512, 512, Pi,
         {{7, "LineTo(51, 256)"}, {10, "TextOut(159, 248, \" Sonne \")"}, {P0, "MoveTo(484, 256)"},
          {P0 + 16, "LineTo(256, 75)"}, {77, "Caption = \"Tidenhub: 917 mm\""}}},
        {512, 512, -Pi / 2,
         {{7, "LineTo(256, 461)"}, {10, "TextOut(236, 325, \" Sonne \")"}, {P0, "MoveTo(465, 256)"},
          {77, "Caption = \"Tidenhub: 174 mm\""}}},
        // The extended evaluation lifts 256.5 above the half: one column right.
        {513, 513, StartSunAngle,
         {{4, "Ellipse(51, 51, 463, 463)"}, {5, "MoveTo(462, 256)"}, {6, "LineTo(256, 256)"}, {7, "LineTo(257, 51)"},
          {9, "TextOut(385, 248, \" Mond \")"}, {10, "TextOut(237, 172, \" Sonne \")"}, {P0, "MoveTo(466, 256)"},
          {P0 + 64, "LineTo(466, 257)"}}},
        // The water line's centre lies one pixel right of and below where the lines meet.
        {515, 515, StartSunAngle,
         {{4, "Ellipse(52, 52, 465, 465)"}, {5, "MoveTo(464, 257)"}, {6, "LineTo(257, 257)"},
          {P0, "MoveTo(468, 258)"}, {P0 + 16, "LineTo(258, 56)"}}},
        {505, 505, StartSunAngle, {{4, "Ellipse(50, 50, 455, 455)"}, {5, "MoveTo(454, 252)"}}},
        {510, 510, StartSunAngle, {{9, "TextOut(382, 247, \" Mond \")"}}},
        {514, 514, StartSunAngle, {{9, "TextOut(386, 249, \" Mond \")"}}},
        {511, 300, StartSunAngle,
         {{4, "Ellipse(51, 30, 461, 271)"}, {5, "MoveTo(460, 150)"}, {6, "LineTo(255, 150)"}, {7, "LineTo(256, 30)"}}},
        {0, 0, StartSunAngle,
         {{2, "Rectangle(0, 0, 0, 0)"}, {4, "Ellipse(0, 0, 1, 1)"}, {5, "MoveTo(0, 0)"}, {6, "LineTo(0, 0)"},
          {7, "LineTo(0, 0)"}, {9, "TextOut(0, -8, \" Mond \")"}, {10, "TextOut(-20, -8, \" Sonne \")"},
          {P0, "MoveTo(0, 0)"}, {P0 + 40, "LineTo(0, 0)"}, {77, "Caption = \"Tidenhub: 174 mm\""}}},
        {0, 300, StartSunAngle, {{2, "Rectangle(0, 0, 0, 300)"}, {6, "LineTo(0, 150)"}, {P0 + 32, "LineTo(0, 150)"}}},
    };
    for (const Case& c : cases) {
        const auto lines = Trace(c.width, c.height, c.angle);
        ASSERT_EQ(lines.size(), TraceLines) << c.width << "x" << c.height << " at " << c.angle;
        for (const auto& [index, text] : c.expected)
            EXPECT_EQ(lines[index], text) << c.width << "x" << c.height << " at " << c.angle << ", line " << index;
    }
}

// The Sun's direction in extended precision at angles of every size and both
// signs: cos x and sin x computed with mpmath at 1500 bits and rounded to 64
// bits, to nearest, ties to even.
struct SunCase {
    const char* name;
    double angle;
    long double cos, sin;
};

const std::vector<SunCase> SunCases{
    {"Half", 0.5, 0xE0A94032DBEA7CEEp-64L, 0xF57743A2582F7F44p-65L},
    {"StartAngle", 0x1.921fb54442d18p+0, 0x8D313198A2E03707p-117L, 0x8000000000000000p-63L},
    {"NearMinusHalfTurn", -3.14159, -0xFFFFFFFFFC20FDD4p-64L, -0xB214535522668256p-82L},
    {"JustBeyondATurn", 7.0, 0xC0FFBCF6C900BAB0p-64L, 0xA83046136850421Ep-64L},
    {"MinusTen", -10.0, -0xD6CD64486358F905p-64L, 0x8B44F7AF9A7A92CEp-64L},
    {"ThousandAndAHalf", 1000.5, 0xC6DFFBAF5B327A47p-67L, 0xFECA462853D06BB2p-64L},
    {"MinusHundredThousands", -123456.789, 0xD3A693E20D914F40p-68L, 0xFFA873055A9FC4E5p-64L},
    {"Million", 1e6, 0xEFCEFCC836996357p-64L, -0xB332592B46C33A4Dp-65L},
    {"TwoAndAHalfBillion", 2.5e9, -0x8202E4A452EBDBB0p-66L, -0xFDEDA31BA447B607p-64L},
    {"MinusThreeQuadrillion", -3e15, 0xFFBAF2EFC4251D4Dp-64L, -0xBBFA36AAC3877977p-68L},
    {"TenToThe18", 1e18, 0xF26D039603ACD38Cp-67L, -0xFE333CC682E96D39p-64L},
    {"TenToThe22", 1e22, 0x85F167780E479C9Ap-64L, -0xDA29D5BB5F9CB87Dp-64L},
    {"MinusTenToThe22", -1e22, 0x85F167780E479C9Ap-64L, 0xDA29D5BB5F9CB87Dp-64L},
    {"NearestToAQuarterTurnMultiple", 0x1.6ac5b262ca1ffp+849, -0x8A5739735D1177A3p-124L, 0x8000000000000000p-63L},
    {"TenToThe300", 1e300, -0x934C81156E260612p-64L, -0xD160B580871C2B72p-64L},
    {"TenToThe308", 1e308, -0xE42CD291FF9144B7p-64L, 0xE82395B5A6C9B2E4p-65L},
    {"MinusLargest", -0x1.fffffffffffffp+1023, -0xFFFF31767D5BA9E0p-64L, -0xA297E4C59A74B5B1p-71L},
};

// A unit in the 64th bit of x.
long double Unit(long double x) { return std::ldexp(1.0L, std::ilogb(x) - 63); }

TEST(Scene, ReducedSunDirectionIsTheNearest)
{
    for (const SunCase& c : SunCases) {
        const equitide::TSunDirection sun = equitide::ReducedSunDirection(c.angle);
        EXPECT_EQ(static_cast<long double>(sun.c), c.cos) << c.name;
        EXPECT_EQ(static_cast<long double>(sun.s), c.sin) << c.name;
    }
}

// Where the angle is not reduced here, the extended reals' own cosine and
// sine give the direction; on the x87 unit those are the C library's, which
// are not always the nearest (glibc's cosl and sinl: up to 1.5 units off).
TEST(Scene, SunDirectionAtEveryAngle)
{
    for (const SunCase& c : SunCases) {
        const equitide::TSunDirection sun = equitide::SunDirection(c.angle);
        EXPECT_LE(std::fabs(static_cast<long double>(sun.c) - c.cos), 2 * Unit(c.cos)) << c.name;
        EXPECT_LE(std::fabs(static_cast<long double>(sun.s) - c.sin), 2 * Unit(c.sin)) << c.name;
        if (ReducesHere(c.angle)) {
            EXPECT_EQ(static_cast<long double>(sun.c), c.cos) << c.name;
            EXPECT_EQ(static_cast<long double>(sun.s), c.sin) << c.name;
        }
    }
}

// The profile's coordinates are the same whether an angle's direction was
// computed, kept from an earlier call or, with more angles than the scene's
// table holds, computed again, and whether a radius's distance was kept
// from the call before (the radii alternate, zeros of both signs among
// them); and in another thread, which keeps its own.
TEST(Scene, ProfileCoordinatesDoNotDependOnEarlierCalls)
{
    std::vector<double> angles;
    for (int k = 0; k <= ProfileSteps; ++k)
        angles.push_back(equitide::ProfileAngle(k));
    for (int i = 1; i <= 2000; ++i)
        angles.push_back(-Pi + i * (2 * Pi / 2001));
    angles.push_back(-0.0);
    const double radii[] = {EarthRadius + 0.0885, EarthRadius + 0.0885, EarthRadius - 0.3125, 0.0, -0.0, 0.0};
    const auto expected = [&](double phi, double r, bool sine) {
        const equitide::Extended x = static_cast<equitide::Extended>(phi);
        const equitide::Extended q = (static_cast<equitide::Extended>(r) - EarthRadius) * 0.1L + 0.4L;
        return static_cast<double>((sine ? equitide::Sin(x) : equitide::Cos(x)) * q);
    };
    const auto check = [&](const char* pass) {
        int wrong = 0;
        for (const double phi : angles) {
            for (const double r : radii) {
                wrong += equitide::ProfileX(phi, r) != expected(phi, r, false);
                wrong += equitide::ProfileY(phi, r) != expected(phi, r, true);
                wrong += std::signbit(equitide::ProfileY(phi, r)) != std::signbit(expected(phi, r, true));
            }
        }
        EXPECT_EQ(wrong, 0) << pass;
    };
    check("first");
    check("again");
    std::reverse(angles.begin(), angles.end());
    check("in reverse");
    std::thread other([&] { check("in another thread"); });
    other.join();
}

// The angle of point k is k 64ths of the extended full turn, rounded to a
// double; the same for the profile's points, which are computed once, as
// for other k, which are not.
TEST(Scene, ProfileAnglesAreSixtyFourthsOfTheExtendedTurn)
{
    const equitide::Extended turn = 2 * 3.141592653589793238462643383279502884L;
    int wrong = 0;
    for (int pass = 0; pass < 2; ++pass)
        for (int k = -3; k <= ProfileSteps + 3; ++k) {
            const double expected = k == 0 ? 0 : static_cast<double>((k * turn) * 0.015625L);
            wrong += equitide::ProfileAngle(k) != expected;
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(equitide::ProfileAngle(ProfileSteps), 6.283185307179586);
    EXPECT_EQ(equitide::ProfileAngle(ProfileSteps / 4), 1.5707963267948966);
}

TEST(Scene, AllWaterPointsOfAnEmptyPictureAtTheOrigin)
{
    const auto lines = Trace(0, 0, 1.0);
    ASSERT_EQ(lines.size(), TraceLines);
    for (std::size_t k = 1; k <= 64; ++k)
        EXPECT_EQ(lines[P0 + k], "LineTo(0, 0)") << k;
}

// The tool traces on a picture that holds no pixels; at every size and angle
// its trace is the painted picture's, operation for operation, and the
// picture keeps its size and no pixels while it draws.
TEST(Scene, APictureWithoutPixelsTracesAsThePaintedOne)
{
    struct Size {
        int width, height;
    };
    const Size sizes[]{{0, 0},   {1, 1},     {2, 1},    {1, 2},     {3, 3},     {7, 5},
                       {64, 48}, {100, 1},   {1, 100},  {511, 300}, {512, 512}, {513, 513},
                       {1000, 37}, {1500, 1100}, {4097, 3}, {16384, 1}, {1, 16384}};
    const double angles[]{StartSunAngle, 0, 1, -2.5, Pi, -Pi / 2};
    TBitmap& bitmap = *FrmMain->ImgDisplay->Picture->Bitmap;
    for (const Size& s : sizes)
        for (const double angle : angles) {
            const auto painted = Trace(s.width, s.height, angle);
            ASSERT_EQ(std::as_const(bitmap).Pixels() != nullptr, s.width > 0 && s.height > 0);
            bitmap.SetHoldsPixels(false);
            const auto traced = Trace(s.width, s.height, angle);
            EXPECT_EQ(std::as_const(bitmap).Pixels(), nullptr) << s.width << "x" << s.height;
            EXPECT_EQ(int(bitmap.Width), s.width);
            EXPECT_EQ(int(bitmap.Height), s.height);
            bitmap.SetHoldsPixels(true);
            ASSERT_EQ(traced.size(), TraceLines) << s.width << "x" << s.height << " at " << angle;
            EXPECT_EQ(traced, painted) << s.width << "x" << s.height << " at " << angle;
        }
}

Rgb At(int x, int y) { return Picture().At(x, y); }
constexpr Rgb Black = 0x000000, Gray = 0x808080, White = 0xFFFFFF;

TEST(Scene, PaintedPixels)
{
    Trace(512, 512, StartSunAngle);
    ASSERT_EQ(Picture().Width(), 512);
    ASSERT_EQ(Picture().Height(), 512);
    // Black background, gray Earth outline where the box says, black inside.
    EXPECT_EQ(At(0, 0), Black);
    EXPECT_EQ(At(511, 511), Black);
    EXPECT_EQ(At(51, 256), Gray);
    EXPECT_EQ(At(50, 256), Black);
    EXPECT_EQ(At(52, 256), Black);
    EXPECT_EQ(At(461, 256), Gray); // the circle's last column, where the Moon line starts
    EXPECT_EQ(At(462, 300), Black);
    EXPECT_EQ(At(300, 300), Black);
    // The Moon and Sun lines.
    EXPECT_EQ(At(300, 256), Gray);
    EXPECT_EQ(At(256, 100), Gray);
    EXPECT_EQ(At(257, 100), Black);
    // The label's opaque cell cuts the Moon line: a gap in its leading blank,
    // the line on both sides of the cell.
    EXPECT_EQ(At(385, 256), Black);
    EXPECT_EQ(At(380, 256), Gray);
    EXPECT_EQ(At(421, 256), Gray);
    // The labels are glyphs, not boxes: their blanks are empty columns, and
    // the counters of o and d, and of o and e, are the only regions their
    // cells enclose (FaceTest checks the glyphs' shapes further).
    for (int x : {384, 385, 386, 418, 419, 420})
        EXPECT_TRUE(ColumnIs(Picture(), x, 248, 261, Black)) << x;
    EXPECT_EQ(EnclosedRegions(Picture(), Rect{384, 248, 37, 13}, Gray), 2);
    EXPECT_EQ(EnclosedRegions(Picture(), Rect{236, 171, 41, 13}, Gray), 2);
    // White water at the surface points.
    for (auto [x, y] : {std::pair{465, 256}, {464, 235}, {256, 56}, {47, 256}, {256, 456}, {464, 277}})
        EXPECT_EQ(At(x, y), White) << x << "," << y;
    // Every pixel is one of the three colours.
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) {
            const Rgb p = At(x, y);
            ASSERT_TRUE(p == Black || p == Gray || p == White) << x << "," << y;
        }
}

} // namespace
