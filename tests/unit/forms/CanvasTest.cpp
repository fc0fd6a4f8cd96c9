#include "Pixels.h"
#include "forms/Graphics.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <random>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr Rgb White = 0xFFFFFF, Black = 0x000000, Gray = 0x808080;

// A bitmap cleared to white with a canvas set to draw gray on black.
struct Board {
    explicit Board(int width, int height)
    {
        bitmap.Width = width;
        bitmap.Height = height;
        FillBitmap(bitmap, White);
        bitmap.Canvas->Pen.Color = clGray;
        bitmap.Canvas->Brush.Color = clBlack;
    }
    Rgb At(int x, int y) const { return BitmapPixels{bitmap}.At(x, y); }
    std::set<std::pair<int, int>> Painted() const
    {
        std::set<std::pair<int, int>> painted;
        for (int y = 0; y < bitmap.Height; ++y)
            for (int x = 0; x < bitmap.Width; ++x)
                if (At(x, y) != White)
                    painted.insert({x, y});
        return painted;
    }
    TBitmap bitmap;
};

TEST(Canvas, LineLeavesOutItsEndPixelInEveryDirection)
{
    struct Case {
        int x0, y0, x1, y1;
    };
    const Case cases[]{{2, 5, 12, 5}, {12, 5, 2, 5}, {5, 2, 5, 12}, {5, 12, 5, 2},
                       {1, 1, 13, 9}, {13, 9, 1, 1}, {3, 14, 9, 0}, {8, 8, 8, 8}};
    for (const Case& c : cases) {
        Board board(16, 16);
        board.bitmap.Canvas->MoveTo(c.x0, c.y0);
        board.bitmap.Canvas->LineTo(c.x1, c.y1);
        const auto painted = board.Painted();
        const int length = std::max(std::abs(c.x1 - c.x0), std::abs(c.y1 - c.y0));
        EXPECT_EQ(int(painted.size()), length) << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1;
        EXPECT_EQ(painted.count({c.x1, c.y1}), 0u);
        if (length > 0) {
            EXPECT_EQ(board.At(c.x0, c.y0), Gray);
        }
    }
}

TEST(Canvas, LinesAreClippedToTheBitmap)
{
    Board board(16, 16);
    board.bitmap.Canvas->MoveTo(-1000000, 8);
    board.bitmap.Canvas->LineTo(2000000000, 8);
    EXPECT_EQ(board.Painted().size(), 16u);
    board.bitmap.Canvas->MoveTo(-50, -50);
    board.bitmap.Canvas->LineTo(-10, -3);
    EXPECT_EQ(board.Painted().size(), 16u);
    // From one end of int's range to the other: the diagonal, whole.
    Board wide(16, 16);
    wide.bitmap.Canvas->MoveTo(INT_MIN, INT_MIN);
    wide.bitmap.Canvas->LineTo(INT_MAX, INT_MAX);
    const auto diagonal = wide.Painted();
    EXPECT_EQ(diagonal.size(), 16u);
    for (const auto& [x, y] : diagonal)
        EXPECT_EQ(x, y);
}

TEST(Canvas, BoxesFarBeyondTheBitmapAreClippedFirst)
{
    Board board(16, 16);
    board.bitmap.Canvas->Ellipse(-1000000000, -1000000000, 1000000000, 1000000000);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(board.At(x, y), Black) << x << "," << y; // deep inside: brush only
    board.bitmap.Canvas->Rectangle(-5, 3, 10, 2000000000);
    EXPECT_EQ(board.At(0, 3), Gray);  // the top edge
    EXPECT_EQ(board.At(9, 8), Gray);  // the right edge
    EXPECT_EQ(board.At(12, 8), Black); // beyond it, the ellipse's fill as before
}

TEST(Canvas, BoxesExcludeTheirRightAndBottomBounds)
{
    Board board(12, 12);
    board.bitmap.Canvas->Rectangle(2, 3, 7, 9);
    EXPECT_EQ(board.At(2, 3), Gray);
    EXPECT_EQ(board.At(6, 8), Gray);
    EXPECT_EQ(board.At(4, 5), Black);
    EXPECT_EQ(board.At(7, 5), White);
    EXPECT_EQ(board.At(4, 9), White);

    Board round(20, 20);
    round.bitmap.Canvas->Ellipse(1, 1, 12, 12);
    int minX = 99, maxX = -1, minY = 99, maxY = -1;
    for (const auto& [x, y] : round.Painted()) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    EXPECT_EQ(std::tuple(minX, minY, maxX, maxY), std::tuple(1, 1, 11, 11));
    EXPECT_EQ(round.At(6, 6), Black);
}

TEST(Canvas, TextCellsAreOpaqueInTheBrushColour)
{
    Board board(60, 30);
    board.bitmap.Canvas->Font.Color = clGray;
    board.bitmap.Canvas->TextOut(5, 4, "  ");
    // Two blanks: a black cell 13 rows high starting at (5, 4), no glyph.
    EXPECT_EQ(board.At(5, 4), Black);
    EXPECT_EQ(board.At(5, 16), Black);
    EXPECT_EQ(board.At(5, 17), White);
    EXPECT_EQ(board.At(4, 4), White);
    EXPECT_EQ(board.At(5, 3), White);
    for (const auto& [x, y] : board.Painted())
        EXPECT_EQ(board.At(x, y), Black);
}

TEST(Canvas, EmptyBitmapsKeepTheirSizeAndDrawNothing)
{
    for (auto [w, h] : {std::pair{0, 0}, {0, 40}, {40, 0}}) {
        TBitmap bitmap;
        bitmap.Width = w;
        bitmap.Height = h;
        EXPECT_EQ(int(bitmap.Width), w);
        EXPECT_EQ(int(bitmap.Height), h);
        bitmap.Canvas->Rectangle(0, 0, w, h);
        bitmap.Canvas->Ellipse(0, 0, 1, 1);
        bitmap.Canvas->MoveTo(0, 0);
        bitmap.Canvas->LineTo(10, 10);
        bitmap.Canvas->TextOut(0, -8, " Mond ");
        EXPECT_EQ(bitmap.Pixels(), nullptr);
    }
}

TEST(Canvas, ResizingKeepsTheCanvasAndTheCommonPixels)
{
    Board board(10, 10);
    TCanvas* canvas = board.bitmap.Canvas;
    canvas->Rectangle(0, 0, 3, 3);
    board.bitmap.Width = 20;
    board.bitmap.Height = 5;
    EXPECT_EQ(static_cast<TCanvas*>(board.bitmap.Canvas), canvas);
    EXPECT_EQ(int(board.bitmap.Width), 20);
    EXPECT_EQ(int(board.bitmap.Height), 5);
    EXPECT_EQ(board.At(1, 1), Black);
}

// A pixel word that tells where it was set: no two pixels of a small
// bitmap get the same one, and none is white.
std::uint32_t Mark(int x, int y) { return 0xFF000000u | std::uint32_t(y) << 12 | std::uint32_t(x); }

void MarkAll(TBitmap& bitmap)
{
    for (int y = 0; y < bitmap.Height; ++y)
        for (int x = 0; x < bitmap.Width; ++x)
            bitmap.Row(y)[x] = Mark(x, y);
}

TEST(Canvas, PixelsAreRowsOfWordsWithoutPadding)
{
    TBitmap bitmap;
    bitmap.Width = 7; // a row of 28 bytes, which some toolkits' images would pad
    bitmap.Height = 3;
    ASSERT_NE(bitmap.Pixels(), nullptr);
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(bitmap.Row(y), bitmap.Pixels() + 7 * y) << y;
    bitmap.Canvas->Pen.Color = static_cast<TColor>(0x00336699); // $00BBGGRR
    bitmap.Canvas->MoveTo(2, 1);
    bitmap.Canvas->LineTo(4, 1);
    EXPECT_EQ(bitmap.Row(1)[2], 0xFF996633u);
    EXPECT_EQ(bitmap.Row(1)[3], 0xFF996633u);
    EXPECT_EQ(bitmap.Row(1)[4], 0xFFFFFFFFu);
}

TEST(Canvas, ResizingKeepsWhatTheSizesShareAndMakesTheRestWhite)
{
    struct Case {
        const char* name;
        int width, height;
    };
    const Case cases[]{{"wider and taller", 9, 7}, {"narrower and shorter", 3, 2}, {"wider, shorter", 11, 1},
                       {"narrower, taller", 1, 8},  {"one pixel", 1, 1},            {"same width", 5, 6}};
    for (const Case& c : cases) {
        TBitmap bitmap;
        bitmap.Width = 5;
        bitmap.Height = 4;
        MarkAll(bitmap);
        bitmap.Width = c.width;
        bitmap.Height = c.height;
        ASSERT_EQ(int(bitmap.Width), c.width) << c.name;
        ASSERT_EQ(int(bitmap.Height), c.height) << c.name;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                EXPECT_EQ(bitmap.Row(y)[x], x < 5 && y < 4 ? Mark(x, y) : 0xFFFFFFFFu)
                    << c.name << " at " << x << "," << y;
    }

    // Nothing survives a size without pixels: the way back is all white.
    TBitmap bitmap;
    bitmap.Width = 4;
    bitmap.Height = 4;
    MarkAll(bitmap);
    bitmap.Height = 0;
    EXPECT_EQ(bitmap.Pixels(), nullptr);
    bitmap.Height = 4;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(bitmap.Row(y)[x], 0xFFFFFFFFu) << x << "," << y;
}

TEST(Canvas, ABitmapThatCannotBeHadIsRefusedAndTheOldOneKept)
{
    // Each case starts from a size and then sets one side.
    struct Case {
        int width, height;
        bool setWidth;
        int side;
        const char* message;
    };
    const Case cases[]{
        {3, 2, true, INT_MAX, "Not enough memory for a bitmap of 2147483647 x 2 pixels"},
        {1, 1, true, INT_MAX, "Not enough memory for a bitmap of 2147483647 x 1 pixels"},
        // No pixels yet: the first side is taken, the second cannot be.
        {INT_MAX, 0, false, INT_MAX, "Not enough memory for a bitmap of 2147483647 x 2147483647 pixels"},
    };
    for (const Case& c : cases) {
        TBitmap bitmap;
        bitmap.Width = c.width;
        bitmap.Height = c.height;
        if (bitmap.Pixels() != nullptr)
            MarkAll(bitmap);
        const std::uint32_t* pixels = bitmap.Pixels();
        try {
            if (c.setWidth)
                bitmap.Width = c.side;
            else
                bitmap.Height = c.side;
            ADD_FAILURE() << c.message << ": not refused";
        } catch (const EOutOfResources& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(int(bitmap.Width), c.width) << c.message;
        EXPECT_EQ(int(bitmap.Height), c.height) << c.message;
        EXPECT_EQ(bitmap.Pixels(), pixels) << c.message;
        if (pixels != nullptr) {
            EXPECT_EQ(bitmap.Row(c.height - 1)[c.width - 1], Mark(c.width - 1, c.height - 1)) << c.message;
        }
    }
}

// A bitmap told to hold no pixels keeps its size through resizes and
// drawing, and paints nothing; told to hold them again, it has them white at
// its size. Pixels that cannot be had then leave it without, and the refusal
// names the size asked for.
TEST(Canvas, ABitmapWithoutPixelsKeepsItsSizeAndGetsThemWhiteAgain)
{
    TBitmap bitmap;
    bitmap.SetSize(4, 3);
    MarkAll(bitmap);
    bitmap.SetHoldsPixels(false);
    EXPECT_FALSE(bitmap.HoldsPixels());
    EXPECT_EQ(bitmap.Pixels(), nullptr);
    EXPECT_EQ(int(bitmap.Width), 4);
    EXPECT_EQ(int(bitmap.Height), 3);
    bitmap.SetSize(9, 7);
    TCanvas& canvas = *bitmap.Canvas;
    canvas.Brush.Color = clBlack;
    canvas.Rectangle(0, 0, 9, 7);
    canvas.Ellipse(1, 1, 8, 6);
    canvas.MoveTo(0, 0);
    canvas.LineTo(8, 6);
    canvas.TextOut(1, 1, "Mond");
    EXPECT_EQ(std::as_const(bitmap).Pixels(), nullptr);
    EXPECT_EQ(int(bitmap.Width), 9);
    EXPECT_EQ(int(bitmap.Height), 7);

    bitmap.SetHoldsPixels(true);
    EXPECT_TRUE(bitmap.HoldsPixels());
    ASSERT_NE(std::as_const(bitmap).Pixels(), nullptr);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x)
            EXPECT_EQ(std::as_const(bitmap).Row(y)[x], 0xFFFFFFFFu) << x << "," << y;

    bitmap.SetHoldsPixels(false);
    bitmap.SetSize(INT_MAX, 2);
    try {
        bitmap.SetHoldsPixels(true);
        ADD_FAILURE() << "pixels for " << INT_MAX << " x 2 not refused";
    } catch (const EOutOfResources& e) {
        EXPECT_STREQ(e.what(), "Not enough memory for a bitmap of 2147483647 x 2 pixels");
        EXPECT_EQ(e.Width(), INT_MAX);
        EXPECT_EQ(e.Height(), 2);
    }
    EXPECT_FALSE(bitmap.HoldsPixels());
    EXPECT_EQ(std::as_const(bitmap).Pixels(), nullptr);
    EXPECT_EQ(int(bitmap.Width), INT_MAX);
    EXPECT_EQ(int(bitmap.Height), 2);
}

// Redraws on one bitmap, painted where they differ from the last, against
// the same redraws painted whole on a fresh bitmap each: random scenes that
// change a little (a drag) or a lot (a jump) from one to the next, drawn at
// random sizes, sometimes read in the middle, resized or written from
// outside. Every pixel must be the fresh bitmap's, and every pixel that
// changed must lie in a rectangle the bitmap reported.
class DamageLog : public TBitmapListener {
public:
    void BitmapChanged(std::span<const TRect> damage) override { rects.insert(rects.end(), damage.begin(), damage.end()); }
    bool Covers(int x, int y) const
    {
        for (const TRect& r : rects)
            if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom)
                return true;
        return false;
    }
    std::vector<TRect> rects;
};

// One redraw, as the scene draws: a box over everything, a circle, lines
// meeting at the centre, two labels and a closed polyline, at an angle.
// midway, when set, reads the pixels after the labels.
void DrawRedraw(TBitmap& bitmap, double angle, int jitter, bool oversized, const TBitmap* midway)
{
    TCanvas& c = *bitmap.Canvas;
    const int w = bitmap.Width, h = bitmap.Height;
    c.Brush.Color = clBlack;
    c.Pen.Color = c.Brush.Color;
    if (oversized)
        c.Rectangle(-3, -2, w + 5, h + 1);
    else
        c.Rectangle(0, 0, w, h);
    c.Pen.Color = clGray;
    c.Ellipse(w / 10, h / 10, w * 9 / 10 + 1, h * 9 / 10 + 1);
    c.MoveTo(w * 9 / 10, h / 2);
    c.LineTo(w / 2, h / 2);
    c.LineTo(int(std::lround(w * (0.5 + 0.4 * std::cos(angle)))), int(std::lround(h * (0.5 - 0.4 * std::sin(angle)))));
    c.Font.Color = clGray;
    c.TextOut(w * 3 / 4, h / 2 - 8, " Mond ");
    c.TextOut(int(std::lround(w * (0.5 + 0.15 * std::cos(angle)))) - 20,
              int(std::lround(h * (0.5 - 0.15 * std::sin(angle)))) - 8, " Sonne ");
    if (midway != nullptr)
        static_cast<void>(midway->Pixels());
    c.Pen.Color = jitter % 5 == 0 ? TColor(0x3366CC) : clWhite;
    for (int k = 0; k <= 16; ++k) {
        const double phi = k * 2 * 3.141592653589793 / 16;
        const double r = 0.4 + 0.02 * std::cos(2 * (phi - angle)) + 0.001 * ((k * 7 + jitter) % 3);
        const int x = int(std::lround(w * (0.5 + r * std::cos(phi)))), y = int(std::lround(h * (0.5 - r * std::sin(phi))));
        if (k == 0)
            c.MoveTo(x, y);
        else
            c.LineTo(x, y);
    }
}

TEST(Canvas, RedrawsPaintedWhereTheyDifferEqualRedrawsPaintedWhole)
{
    std::mt19937 random(20261219);
    const auto chance = [&](int percent) { return int(random() % 100) < percent; };
    const int sizes[][2]{{1, 1}, {2, 3}, {4, 1}, {7, 5}, {64, 48}, {200, 150}, {333, 217}, {517, 333}};
    TBitmap bitmap;
    DamageLog log;
    bitmap.SetListener(&log);
    double angle = 1.5;
    int partial = 0, checked = 0;
    for (int round = 0; round < 600; ++round) {
        if (round == 0 || chance(8)) {
            const auto& size = sizes[random() % std::size(sizes)];
            bitmap.Width = size[0];
            bitmap.Height = size[1];
        }
        if (chance(3) && bitmap.Pixels() != nullptr) {
            bitmap.Row(int(random() % unsigned(bitmap.Height)))[0] = 0xFF00FF00u;
            bitmap.Changed();
        }
        angle += chance(15) ? double(random() % 628) / 100 : (double(random() % 21) - 10) / 1000;
        const int jitter = int(random() % 1000);
        const bool oversized = chance(10);
        const std::uint32_t* const old = std::as_const(bitmap).Pixels();
        const std::vector<std::uint32_t> before(old, old ? old + std::size_t(bitmap.Width) * bitmap.Height : nullptr);
        log.rects.clear();
        DrawRedraw(bitmap, angle, jitter, oversized, chance(10) ? &bitmap : nullptr);

        TBitmap fresh;
        fresh.Width = int(bitmap.Width);
        fresh.Height = int(bitmap.Height);
        DrawRedraw(fresh, angle, jitter, oversized, nullptr);
        if (std::as_const(bitmap).Pixels() == nullptr)
            continue;
        ++checked;
        const TBitmap& shown = bitmap;
        int wrong = 0, unreported = 0;
        for (int y = 0; y < bitmap.Height; ++y)
            for (int x = 0; x < bitmap.Width; ++x) {
                const std::uint32_t now = shown.Row(y)[x];
                wrong += now != std::as_const(fresh).Row(y)[x];
                unreported += now != before[std::size_t(y) * std::size_t(bitmap.Width) + std::size_t(x)] && !log.Covers(x, y);
            }
        ASSERT_EQ(wrong, 0) << "round " << round << ", " << bitmap.Width << " x " << bitmap.Height;
        ASSERT_EQ(unreported, 0) << "round " << round << ", " << bitmap.Width << " x " << bitmap.Height;
        const bool whole = log.rects.size() == 1 && log.rects[0] == TRect{0, 0, bitmap.Width, bitmap.Height};
        partial += !whole;
    }
    // Most redraws are small steps: on the larger bitmaps, a good part of
    // them must have been painted in part.
    EXPECT_GT(partial, checked / 4);
}

// A wide pen paints a line as the pixels whose centres lie within half its
// width of the segment between the centres of its end pixels: round ends,
// both end pixels included, clipped to the bitmap like any line.
TEST(Canvas, AWidePenPaintsThePixelsWithinHalfItsWidth)
{
    std::mt19937 random(29);
    std::uniform_int_distribution<int> coordinate(-8, 40), width(2, 9);
    for (int run = 0; run < 200; ++run) {
        const int x0 = coordinate(random), y0 = coordinate(random), w = width(random);
        const int x1 = run % 10 == 0 ? x0 : coordinate(random), y1 = run % 10 == 0 ? y0 + 1 : coordinate(random);
        Board board(32, 32);
        board.bitmap.Canvas->Pen.Width = w;
        board.bitmap.Canvas->MoveTo(x0, y0);
        board.bitmap.Canvas->LineTo(x1, y1);
        // Exactly, in integers: 4 d^2 <= w^2 for the distance d.
        std::set<std::pair<int, int>> within;
        const long long dx = x1 - x0, dy = y1 - y0, length2 = dx * dx + dy * dy;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const long long px = x - x0, py = y - y0, along = px * dx + py * dy;
                bool in;
                if (along <= 0)
                    in = 4 * (px * px + py * py) <= w * w;
                else if (along >= length2)
                    in = 4 * ((x - x1) * (x - x1) + (y - y1) * (y - y1)) <= w * w;
                else {
                    const long long cross = px * dy - py * dx;
                    in = 4 * cross * cross <= (long long)(w)*w * length2;
                }
                if (in)
                    within.insert({x, y});
            }
        EXPECT_EQ(board.Painted(), within) << x0 << "," << y0 << " to " << x1 << "," << y1 << " width " << w;
    }
}

// A wide pen outlines a box or an ellipse inside it, as deep as the pen is
// wide: the shape's pixels, less the inside of the shape inset by the width
// less one, in the pen's colour; that inside in the brush's.
TEST(Canvas, AWidePenOutlinesInsideTheBox)
{
    for (const bool ellipse : {false, true})
        for (const int w : {2, 3, 6}) {
            SCOPED_TRACE(std::string(ellipse ? "ellipse" : "box") + " of width " + std::to_string(w));
            const auto draw = [&](Board& board, int inset, int width) {
                board.bitmap.Canvas->Pen.Width = width;
                if (ellipse)
                    board.bitmap.Canvas->Ellipse(2 + inset, 3 + inset, 29 - inset, 21 - inset);
                else
                    board.bitmap.Canvas->Rectangle(2 + inset, 3 + inset, 29 - inset, 21 - inset);
            };
            Board outer(32, 24), inner(32, 24), wide(32, 24);
            draw(outer, 0, 1);
            draw(inner, w - 1, 1);
            draw(wide, 0, w);
            for (int y = 0; y < 24; ++y)
                for (int x = 0; x < 32; ++x) {
                    const Rgb want = inner.At(x, y) == Black ? Black : outer.At(x, y) != White ? Gray : White;
                    EXPECT_EQ(wide.At(x, y), want) << x << "," << y;
                }
        }
}

// The pen's width is reported when it is set, within 1 to MaxWidth, and a
// redraw that differs from the last in no more than its pen's width paints
// what a fresh bitmap shows.
TEST(Canvas, ThePensWidthIsReportedAndRedrawn)
{
    struct Lines : TCanvasObserver {
        void Operation(std::string_view line) override { text += std::string(line) + "\n"; }
        std::string text;
    } lines;
    Board board(40, 30);
    TCanvas& canvas = *board.bitmap.Canvas;
    canvas.SetObserver(&lines);
    canvas.Pen.Width = 0;
    canvas.Pen.Width = 5000;
    canvas.Pen.Width = 4;
    canvas.SetObserver(nullptr);
    EXPECT_EQ(lines.text, "Pen.Width = 1\nPen.Width = " + std::to_string(TPen::MaxWidth) + "\nPen.Width = 4\n");
    EXPECT_EQ(int(canvas.Pen.Width), 4);
    const auto scene = [](TCanvas& c, int width) {
        c.Pen.Color = clBlack;
        c.Brush.Color = clWhite;
        c.Pen.Width = 1;
        c.Rectangle(0, 0, 40, 30);
        c.Pen.Color = clGray;
        c.Pen.Width = width;
        c.Ellipse(4, 4, 30, 26);
        c.MoveTo(2, 27);
        c.LineTo(37, 3);
    };
    for (const int width : {1, 3, 5, 3, 1}) {
        scene(canvas, width);
        Board fresh(40, 30);
        scene(*fresh.bitmap.Canvas, width);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                ASSERT_EQ(board.At(x, y), fresh.At(x, y)) << x << "," << y << " at width " << width;
    }
}

// Two redraws on 400 x 300 that differ in two lines at the left edge, one
// near the top and one near the bottom, and in one operation between them:
// one that paints in the first redraw and nothing in the second (a line to
// the pen's own point, or a box of no width, records nothing), or one or
// two more or less. The operations after it, on the right half, are the same in
// both: the second redraw must repaint nothing there, and still give every
// pixel that the same redraw painted whole gives.
TEST(Canvas, AnOperationMoreOrLessRepaintsOnlyWhatItPaints)
{
    using Middle = void (*)(TCanvas&);
    struct Case {
        const char* name;
        Middle first, second;
    };
    const Middle shortLine = [](TCanvas& c) {
        c.MoveTo(20, 150);
        c.LineTo(26, 150);
    };
    const Middle point = [](TCanvas& c) {
        c.MoveTo(20, 150);
        c.LineTo(20, 150);
    };
    const Middle nothing = [](TCanvas&) {};
    const Middle line = [](TCanvas& c) {
        c.MoveTo(20, 150);
        c.LineTo(60, 160);
    };
    const Middle lines = [](TCanvas& c) {
        c.MoveTo(20, 150);
        c.LineTo(60, 160);
        c.LineTo(30, 180);
    };
    const Middle box = [](TCanvas& c) { c.Rectangle(20, 140, 30, 170); };
    const Middle emptyBox = [](TCanvas& c) { c.Rectangle(20, 140, 20, 170); };
    const Case cases[]{
        {"a line that became a point", shortLine, point},
        {"a point that became a line", point, shortLine},
        {"a line more", nothing, line},
        {"a line less", line, nothing},
        {"two lines more", nothing, lines},
        {"a line that became two", line, lines},
        {"a box that became empty", box, emptyBox},
    };
    const auto draw = [](TCanvas& c, int changed, Middle middle) {
        c.Brush.Color = clBlack;
        c.Pen.Color = clBlack;
        c.Rectangle(0, 0, 400, 300);
        c.Pen.Color = clGray;
        c.MoveTo(20, 20);
        c.LineTo(60, 20 + changed);
        middle(c);
        c.Ellipse(240, 100, 380, 220);
        c.MoveTo(250, 160);
        c.LineTo(370, 170);
        c.Font.Color = clWhite;
        c.TextOut(280, 150, " Mond ");
        c.MoveTo(20, 270);
        c.LineTo(60, 270 + changed);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBitmap bitmap;
        bitmap.SetSize(400, 300);
        DamageLog log;
        bitmap.SetListener(&log);
        draw(*bitmap.Canvas, 0, c.first);
        const std::uint32_t* const old = std::as_const(bitmap).Pixels();
        const std::vector<std::uint32_t> before(old, old + 400 * 300);
        log.rects.clear();
        draw(*bitmap.Canvas, 5, c.second);
        TBitmap fresh;
        fresh.SetSize(400, 300);
        draw(*fresh.Canvas, 5, c.second);
        const TBitmap& shown = bitmap;
        int wrong = 0, unreported = 0;
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 400; ++x) {
                const std::uint32_t now = shown.Row(y)[x];
                wrong += now != std::as_const(fresh).Row(y)[x];
                unreported += now != before[std::size_t(y) * 400 + std::size_t(x)] && !log.Covers(x, y);
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(unreported, 0);
        ASSERT_FALSE(log.rects.empty());
        for (const TRect& r : log.rects)
            EXPECT_LE(r.Right, 240) << r.Left << ", " << r.Top << ", " << r.Right << ", " << r.Bottom;
    }
}

// Boxes and ellipses over one another in a redraw paint what painting each of
// them on its own, one after the other, paints: a shape leaves to the one
// painted next the pixels that one covers, and a wide outline leaves its
// inside to the inset shape. The same once more with the last line moved, so
// that only the rectangles around it are painted again, each shape clipped to
// them.
TEST(Canvas, ShapesOverOneAnotherPaintWhatEachPaintsOnItsOwn)
{
    struct Shape {
        bool ellipse;
        int x1, y1, x2, y2, width;
        TColor pen, brush;
    };
    struct Case {
        const char* name;
        std::vector<Shape> shapes;
    };
    constexpr int W = 120, H = 90;
    const TColor blue = TColor(0xCC6633), green = TColor(0x33AA33);
    const Case cases[]{
        {"a circle on the background", {{true, 12, 9, 109, 82, 1, clGray, clBlack}}},
        {"a wide circle on the background", {{true, 12, 9, 109, 82, 3, clGray, clBlack}}},
        {"a wide circle in the background's colour", {{true, 12, 9, 109, 82, 3, clGray, clWhite}}},
        {"a wide box reaching out of the picture", {{false, -7, 20, 100, 130, 4, blue, clGray}}},
        {"three ellipses over one another",
         {{true, 5, 5, 80, 60, 2, blue, clGray},
          {true, 30, 20, 118, 88, 1, clGray, green},
          {true, 10, 40, 60, 89, 5, green, blue}}},
        {"a box on a wide ellipse on a box",
         {{false, 3, 3, 70, 50, 1, blue, green},
          {true, 20, 10, 100, 80, 3, clGray, clBlack},
          {false, 40, 30, 60, 45, 2, green, blue}}},
        {"an ellipse far beyond the edges", {{true, -300, -200, 400, 300, 6, blue, green}}},
        {"slivers", {{true, 50, 10, 51, 80, 1, blue, green}, {true, 10, 44, 110, 46, 3, clGray, blue},
                     {false, 60, 0, 62, 90, 2, green, clGray}}},
        {"a pen wider than the shape",
         {{true, 30, 30, 36, 37, 5, blue, green}, {false, 60, 30, 64, 60, 3, green, blue}}},
    };
    const auto shape = [](TCanvas& c, const Shape& s) {
        c.Pen.Color = s.pen;
        c.Brush.Color = s.brush;
        c.Pen.Width = s.width;
        if (s.ellipse)
            c.Ellipse(s.x1, s.y1, s.x2, s.y2);
        else
            c.Rectangle(s.x1, s.y1, s.x2, s.y2);
    };
    const auto background = [](TCanvas& c) {
        c.Pen.Width = 1;
        c.Pen.Color = clWhite;
        c.Brush.Color = clWhite;
        c.Rectangle(0, 0, W, H);
    };
    const auto line = [](TCanvas& c, int moved) {
        c.Pen.Width = 2;
        c.Pen.Color = clBlack;
        c.MoveTo(5, 85);
        c.LineTo(25 + moved, 70);
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        TBitmap redrawn;
        redrawn.SetSize(W, H);
        for (const int moved : {0, 3}) {
            SCOPED_TRACE("line moved by " + std::to_string(moved));
            TCanvas& c = *redrawn.Canvas;
            background(c);
            for (const Shape& s : test.shapes)
                shape(c, s);
            line(c, moved);

            // Written from outside after the background, the bitmap no longer
            // records: each shape is painted as it is drawn.
            TBitmap single;
            single.SetSize(W, H);
            background(*single.Canvas);
            single.Changed();
            for (const Shape& s : test.shapes) {
                shape(*single.Canvas, s);
                static_cast<void>(std::as_const(single).Pixels());
            }
            line(*single.Canvas, moved);

            int wrong = 0;
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                    wrong += std::as_const(redrawn).Row(y)[x] != std::as_const(single).Row(y)[x];
            EXPECT_EQ(wrong, 0);
        }
    }
}

} // namespace
