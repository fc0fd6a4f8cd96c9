// The damage's rule on its own: cells marked in, rectangles out.
#include "private/Damage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using equitide::forms::Damage;

std::string Text(const std::vector<TRect>& rects)
{
    std::ostringstream text;
    for (const TRect& r : rects)
        text << "{" << r.Left << ", " << r.Top << ", " << r.Right << ", " << r.Bottom << "} ";
    return text.str();
}

std::vector<TRect> Collected(Damage& damage)
{
    const std::span<const TRect> rects = damage.Collect();
    return {rects.begin(), rects.end()};
}

// A pixel as the rectangle of its own.
TRect At(int x, int y) { return {x, y, x + 1, y + 1}; }

// The cells are 8 x 32 pixels; Join is 3 cells.
TEST(Damage, MarkedCellsBecomeRectangles)
{
    struct Case {
        const char* name;
        int width, height;
        std::vector<TRect> marks;
        std::vector<TRect> want;
    };
    const Case cases[]{
        {"nothing marked, nothing to repaint", 400, 300, {}, {}},
        {"one pixel, its cell", 400, 300, {At(10, 40)}, {{8, 32, 16, 64}}},
        {"a rectangle, every cell it reaches", 400, 300, {{20, 40, 100, 50}}, {{16, 32, 104, 64}}},
        {"a band's cells fewer than Join apart, one run", 400, 300, {At(8, 40), At(24, 40)}, {{8, 32, 32, 64}}},
        {"a band's cells Join apart, two runs", 400, 300, {At(8, 40), At(40, 40)},
         {{8, 32, 16, 64}, {40, 32, 48, 64}}},
        {"the same run in the band below, one rectangle", 400, 300, {At(8, 40), At(12, 70)}, {{8, 32, 16, 96}}},
        {"the same run in three bands, one rectangle", 400, 300, {{8, 40, 24, 41}, {8, 70, 24, 71}, {8, 100, 24, 101}},
         {{8, 32, 24, 128}}},
        {"a wider run below, a rectangle of its own", 400, 300, {At(8, 40), {8, 70, 24, 71}},
         {{8, 32, 16, 64}, {8, 64, 24, 96}}},
        {"a band with nothing between, two rectangles", 400, 300, {At(8, 40), At(8, 100)},
         {{8, 32, 16, 64}, {8, 96, 16, 128}}},
        {"the last cells end at the bitmap's edges", 403, 301, {At(402, 300)}, {{400, 288, 403, 301}}},
        {"marks outside the bitmap are dropped", 400, 300, {{-50, -50, -1, -1}, {400, 0, 900, 300}, {0, 300, 10, 400}},
         {}},
        {"a mark reaching out is cut at the edge", 400, 300, {{-5, -5, 3, 3}}, {{0, 0, 8, 32}}},
        // 120000 pixels: a rectangle of A pixels stays in part while
        // 2 (A + PerRectangle) < 120000.
        {"just under half the bitmap, in part", 400, 300, {{0, 0, 192, 288}}, {{0, 0, 192, 288}}},
        {"half the bitmap, the whole", 400, 300, {{0, 0, 200, 288}}, {{0, 0, 400, 300}}},
        {"everything, the whole", 400, 300, {{0, 0, 400, 300}}, {{0, 0, 400, 300}}},
        {"a bitmap of one pixel, the whole", 1, 1, {At(0, 0)}, {{0, 0, 1, 1}}},
        {"a bitmap of no pixels, nothing", 0, 0, {{0, 0, 10, 10}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Damage damage;
        damage.Size(c.width, c.height);
        for (const TRect& r : c.marks)
            damage.Mark(r);
        EXPECT_EQ(Text(Collected(damage)), Text(c.want));
        // Collecting clears the marks.
        EXPECT_FALSE(damage.Any());
        EXPECT_EQ(Text(Collected(damage)), "");
    }
}

// Each rectangle counts PerRectangle pixels more, so the rule itself bounds
// how many there are: fewer than width x height / (2 PerRectangle). On
// 800 x 600 (the cap the page once kept was 64 rectangles between two
// paints), isolated cells of 256 pixels give their rectangles while
// 2 n (256 + 4096) < 480000, that is up to 55 of them, and the whole bitmap
// from 56 on.
TEST(Damage, EachRectangleCostsAsManyPixelsAsPerRectangle)
{
    static_assert(Damage::PerRectangle == 4096 && Damage::CellWidth == 8 && Damage::BandHeight == 32);
    for (const int n : {1, 54, 55, 56, 57, 250}) {
        SCOPED_TRACE(::testing::Message() << n << " isolated cells");
        Damage damage;
        damage.Size(800, 600);
        // Every fourth cell of every other band, 25 a band: none joins
        // another.
        for (int i = 0; i < n; ++i)
            damage.Mark(At(i % 25 * 32, i / 25 * 64));
        const std::vector<TRect> rects = Collected(damage);
        if (n <= 55)
            EXPECT_EQ(int(rects.size()), n);
        else
            EXPECT_EQ(Text(rects), Text({{0, 0, 800, 600}}));
    }
}

// Random marks at random sizes: the rectangles lie inside the bitmap, do not
// overlap, hold every marked pixel, are fewer than the bound above or else
// the whole bitmap, and the same size keeps its marks while a new one drops
// them.
TEST(Damage, RectanglesHoldEveryMarkedPixel)
{
    std::mt19937 random(28);
    const int sizes[][2]{{1, 1}, {7, 5}, {64, 48}, {333, 217}, {800, 600}, {1920, 1080}};
    for (int round = 0; round < 300; ++round) {
        const auto& size = sizes[random() % std::size(sizes)];
        const int width = size[0], height = size[1];
        Damage damage;
        damage.Size(width, height);
        std::vector<TRect> marks;
        const int count = int(random() % 40);
        for (int i = 0; i < count; ++i) {
            const int x = int(random() % unsigned(width)), y = int(random() % unsigned(height));
            const int w = 1 + int(random() % 40), h = 1 + int(random() % 40);
            marks.push_back({x, y, x + w, y + h});
            damage.Mark(marks.back());
        }
        damage.Size(width, height);
        EXPECT_EQ(damage.Any(), count > 0);
        const std::vector<TRect> rects = Collected(damage);
        std::ostringstream at;
        at << width << " x " << height << ", round " << round << ": " << Text(rects);
        const std::string where = at.str();
        const bool whole = rects.size() == 1 && rects[0] == TRect{0, 0, width, height};
        if (!whole) {
            ASSERT_LT(std::int64_t(rects.size()) * 2 * Damage::PerRectangle, std::int64_t(width) * height) << where;
        }
        ASSERT_EQ(rects.empty(), count == 0) << where;
        for (std::size_t i = 0; i < rects.size(); ++i) {
            const TRect& r = rects[i];
            ASSERT_TRUE(0 <= r.Left && r.Left < r.Right && r.Right <= width && 0 <= r.Top && r.Top < r.Bottom
                        && r.Bottom <= height)
                << where;
            for (std::size_t j = 0; j < i; ++j) {
                const TRect& o = rects[j];
                ASSERT_FALSE(r.Left < o.Right && o.Left < r.Right && r.Top < o.Bottom && o.Top < r.Bottom) << where;
            }
        }
        for (const TRect& m : marks)
            for (int y = m.Top; y < std::min(m.Bottom, height); ++y)
                for (int x = m.Left; x < std::min(m.Right, width); ++x) {
                    bool held = false;
                    for (const TRect& r : rects)
                        held = held || (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom);
                    ASSERT_TRUE(held) << x << "," << y << " in " << where;
                }
        damage.Mark(At(0, 0));
        damage.Size(width + 1, height);
        EXPECT_FALSE(damage.Any());
        EXPECT_TRUE(damage.Collect().empty());
    }
}

// A rectangle marks the cells that its pixels, marked one by one, mark: of
// any width, across the cells' 64-bit words, reaching out of the bitmap.
TEST(Damage, ARectangleMarksTheCellsOfItsPixels)
{
    std::mt19937 random(30);
    const int sizes[][2]{{1, 1}, {9, 40}, {511, 65}, {513, 70}, {1024, 33}, {1920, 1080}, {4100, 40}};
    for (int round = 0; round < 200; ++round) {
        const auto& size = sizes[random() % std::size(sizes)];
        const int width = size[0], height = size[1];
        Damage byRect, byPixel;
        byRect.Size(width, height);
        byPixel.Size(width, height);
        const int count = 1 + int(random() % 3);
        for (int i = 0; i < count; ++i) {
            const int x = int(random() % unsigned(width + 20)) - 10, y = int(random() % unsigned(height + 20)) - 10;
            const int w = 1 + int(random() % unsigned(width + 10)), h = 1 + int(random() % 70);
            const TRect r{x, y, x + w, y + h};
            byRect.Mark(r);
            for (int py = std::max(r.Top, 0); py < std::min(r.Bottom, height); ++py)
                for (int px = std::max(r.Left, 0); px < std::min(r.Right, width); ++px)
                    byPixel.Mark(px, py);
        }
        EXPECT_EQ(byRect.Any(), byPixel.Any()) << width << " x " << height << ", round " << round;
        EXPECT_EQ(Text(Collected(byRect)), Text(Collected(byPixel))) << width << " x " << height << ", round " << round;
    }
}

} // namespace
