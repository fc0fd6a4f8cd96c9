#include "forms/Graphics.h"

#include <QImage>

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace {

constexpr QRgb White = 0xFFFFFF, Black = 0x000000, Gray = 0x808080;

// A bitmap cleared to white with a canvas set to draw gray on black.
struct Board {
    explicit Board(int width, int height)
    {
        bitmap.Width = width;
        bitmap.Height = height;
        bitmap.Image().fill(Qt::white);
        bitmap.Canvas->Pen.Color = clGray;
        bitmap.Canvas->Brush.Color = clBlack;
    }
    QRgb At(int x, int y) const { return bitmap.Image().pixel(x, y) & 0xFFFFFF; }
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
        EXPECT_TRUE(bitmap.Image().isNull());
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
    EXPECT_EQ(board.bitmap.Image().size(), QSize(20, 5));
    EXPECT_EQ(board.At(1, 1), Black);
}

} // namespace
