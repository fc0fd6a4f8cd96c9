// The PNG encoder writes what libpng writes, byte for byte: scenes of sizes
// around every case of its window and filter choices, and pictures that make
// each filter win somewhere; and colours drawn on the canvas are the red,
// green and blue that libpng reads back.
#include "LibpngEncoder.h"
#include "forms/Png.h"
#include "window/FrmMain.h"

#include "tide/RK4.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

struct Size {
    int width, height;
};

void ExpectSameBytes(const TBitmap& bitmap, const std::string& what)
{
    const std::string ours = EncodePng(bitmap);
    const std::string libpng = EncodePngWithLibpng(bitmap);
    ASSERT_EQ(ours.size(), libpng.size()) << what;
    EXPECT_TRUE(ours == libpng) << what;
}

TEST(Png, ScenesAsLibpngWritesThem)
{
    // A pixel, a row, a column, the windows of small pictures (the zlib
    // header names the least that covers the data), a picture a few bytes past
    // 16384 and the large ones.
    const Size sizes[]{{1, 1},     {1, 7},     {7, 1},    {2, 2},      {7, 3},      {17, 5},   {64, 48},
                       {74, 74},   {75, 73},   {100, 54}, {333, 516}, {512, 512}, {517, 333}, {1920, 1080}};
    const double angles[]{0.0, 1.5707963267948966, 2.5, -1.0};
    for (const Size s : sizes)
        for (const double angle : angles) {
            SunAngle = angle;
            equitide::DrawSceneAt(s.width, s.height);
            ExpectSameBytes(*FrmMain->ImgDisplay->Picture->Bitmap,
                            std::to_string(s.width) + "x" + std::to_string(s.height) + " at " + std::to_string(angle));
        }
}

// Noise of a few bits a channel whose deflated rows end exactly at the end
// of an IDAT chunk: libpng writes no empty chunk after it.
TEST(Png, StreamThatFillsItsLastChunk)
{
    std::mt19937 random(16006);
    const int width = 60 + int(random() % 40), height = 40 + int(random() % 40);
    const unsigned mask = 0x3F3F3F | (random() & 0xC0C0C0);
    TBitmap bitmap;
    bitmap.Width = width;
    bitmap.Height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap.Row(y)[x] = (std::uint32_t(random()) & mask) | 0xFF000000u;
    ExpectSameBytes(bitmap, "the stream that fills its chunk");
}

// The scenes are grey, and the reference encoder lays out the pixel words as
// the encoder does: a channel swapped in both would pass the comparisons
// above. Colours drawn in TColor's terms (0x00BBGGRR) and read back by libpng
// are the red, green and blue they name.
TEST(Png, ColoursReadBackAsTheirRedGreenAndBlue)
{
    struct Colour {
        TColor color;
        unsigned char red, green, blue;
    };
    const Colour colours[]{{static_cast<TColor>(0x0000FF), 0xFF, 0x00, 0x00},
                           {static_cast<TColor>(0x00FF00), 0x00, 0xFF, 0x00},
                           {static_cast<TColor>(0xFF0000), 0x00, 0x00, 0xFF},
                           {static_cast<TColor>(0x563412), 0x12, 0x34, 0x56}};
    TBitmap bitmap;
    bitmap.Width = int(std::size(colours));
    bitmap.Height = 2;
    TCanvas& canvas = *bitmap.Canvas;
    for (int x = 0; x < int(std::size(colours)); ++x) {
        canvas.Pen.Color = colours[x].color;
        canvas.Brush.Color = colours[x].color;
        canvas.Rectangle(x, 0, x + 1, 2);
    }
    const DecodedPng png = DecodePngWithLibpng(EncodePng(bitmap));
    ASSERT_EQ(png.width, int(std::size(colours)));
    ASSERT_EQ(png.height, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < int(std::size(colours)); ++x) {
            const unsigned char* p = &png.rgb[std::size_t(y * png.width + x) * 3];
            const Colour& c = colours[x];
            EXPECT_EQ((std::vector<int>{p[0], p[1], p[2]}), (std::vector<int>{c.red, c.green, c.blue}))
                << "pixel (" << x << ", " << y << ") drawn in " << ColorToString(c.color);
        }
}

TEST(Png, TooWideForLibpngIsRefusedAsLibpngRefusesIt)
{
    TBitmap bitmap;
    bitmap.Width = 1000001;
    bitmap.Height = 1;
    EXPECT_THROW(EncodePngWithLibpng(bitmap), EEncodeError);
    try {
        EncodePng(bitmap);
        ADD_FAILURE() << "a picture 1000001 pixels wide was encoded";
    } catch (const EEncodeError& e) {
        EXPECT_STREQ(e.what(), "Invalid IHDR data");
    }
}

TEST(Png, PatternsThatEachFilterWins)
{
    struct Pattern {
        const char* name;
        std::uint32_t (*pixel)(int x, int y, std::mt19937& random);
    };
    const Pattern patterns[]{
        {"noise", [](int, int, std::mt19937& r) { return std::uint32_t(r()) | 0xFF000000u; }},
        {"rows", [](int, int y, std::mt19937&) { return 0xFF000000u | std::uint32_t(y * 0x010203); }},
        {"columns", [](int x, int, std::mt19937&) { return 0xFF000000u | std::uint32_t(x * 0x030201); }},
        {"ramp", [](int x, int y, std::mt19937&) { return 0xFF000000u | std::uint32_t((x + y) * 0x010101); }},
        {"diagonals", [](int x, int y, std::mt19937&) { return 0xFF000000u | std::uint32_t(((x * y) & 0xFF) * 0x10101); }},
        {"black", [](int, int, std::mt19937&) { return 0xFF000000u; }},
    };
    const Size sizes[]{{1, 1}, {1, 40}, {40, 1}, {31, 29}, {300, 200}};
    for (const Pattern& p : patterns)
        for (const Size s : sizes) {
            std::mt19937 random(7);
            TBitmap bitmap;
            bitmap.Width = s.width;
            bitmap.Height = s.height;
            for (int y = 0; y < s.height; ++y)
                for (int x = 0; x < s.width; ++x)
                    bitmap.Row(y)[x] = p.pixel(x, y, random);
            ExpectSameBytes(bitmap, std::string(p.name) + " " + std::to_string(s.width) + "x" + std::to_string(s.height));
        }
}

} // namespace
