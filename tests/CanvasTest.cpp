#include "Pixels.h"
#include "forms/Graphics.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <set>
#include <utility>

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

} // namespace
