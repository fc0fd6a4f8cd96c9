// The Windows platform's scale arithmetic (forms/win32/Scale.h), built and
// run on every system: the form's pixels as blocks of device pixels at the
// scales a Windows monitor offers, the presses on them, and the picture's
// copy at odd sizes and places.
#include "win32/Scale.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace equitide::forms;

struct Scale {
    const char* name;
    unsigned dpi;
    // The form's pixel that device pixels 0, 1, 2, ... show.
    std::vector<int> shown;
};

// Written out by hand from the rule: the pixel under each device pixel's
// centre, the lower one on a border.
const Scale Scales[] = {
    {"at_100_percent", 96, {0, 1, 2, 3, 4, 5, 6, 7}},
    {"at_125_percent", 120, {0, 1, 1, 2, 3, 4, 5, 5, 6, 7, 8}},
    {"at_150_percent", 144, {0, 0, 1, 2, 2, 3, 4, 4, 5}},
    {"at_175_percent", 168, {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6}},
    {"at_200_percent", 192, {0, 0, 1, 1, 2, 2, 3, 3}},
    {"at_300_percent", 288, {0, 0, 0, 1, 1, 1, 2, 2, 2}},
};

void PrintTo(const Scale& scale, std::ostream* out) { *out << scale.name; }

class ScaleTest : public testing::TestWithParam<Scale> {};

// The desktop's and the page's rule in floating point: the pixel under the
// device pixel's centre.
int UnderCentre(long long device, unsigned dpi)
{
    return int(std::ceil((double(device) + 0.5) * 96.0 / double(dpi)) - 1);
}

TEST_P(ScaleTest, EachDevicePixelShowsThePixelUnderItsCentre)
{
    const Scale& s = GetParam();
    for (std::size_t d = 0; d < s.shown.size(); ++d)
        EXPECT_EQ(PixelAt((long long)d, s.dpi), s.shown[d]) << "device pixel " << d;
    // Left of and above the window too, where a held mouse goes.
    for (long long d = -5000; d <= 5000; ++d)
        ASSERT_EQ(PixelAt(d, s.dpi), UnderCentre(d, s.dpi)) << "device pixel " << d;
}

TEST_P(ScaleTest, EachPixelIsOneBlockOfDevicePixels)
{
    const Scale& s = GetParam();
    for (long long p = -3000; p <= 3000; ++p) {
        const long long first = FirstDevice(p, s.dpi), next = FirstDevice(p + 1, s.dpi);
        ASSERT_LT(first, next) << "pixel " << p << " shows on no device pixel";
        for (long long d = first; d < next; ++d)
            ASSERT_EQ(PixelAt(d, s.dpi), p) << "device pixel " << d;
        ASSERT_EQ(PixelAt(first - 1, s.dpi), p - 1) << "pixel " << p;
    }
}

TEST_P(ScaleTest, ARectangleCoversTheDevicePixelsThatShowIt)
{
    const Scale& s = GetParam();
    const Box pixels{-3, 5, 17, 6};
    const Box device = DeviceBox(pixels, s.dpi);
    for (long long d = device.left - 4; d < device.right + 4; ++d) {
        const int p = PixelAt(d, s.dpi);
        EXPECT_EQ(d >= device.left && d < device.right, p >= pixels.left && p < pixels.right) << "column " << d;
    }
    for (long long d = device.top - 4; d < device.bottom + 4; ++d) {
        const int p = PixelAt(d, s.dpi);
        EXPECT_EQ(d >= device.top && d < device.bottom, p >= pixels.top && p < pixels.bottom) << "row " << d;
    }
}

// Odd sizes at odd places, each pixel a word of its own: every device pixel
// of the copy holds the word of the pixel it shows.
TEST_P(ScaleTest, ThePictureIsCopiedPixelForPixel)
{
    const Scale& s = GetParam();
    struct Picture {
        int left, top, width, height;
    };
    for (const Picture& at : {Picture{0, 0, 1, 1}, Picture{0, 0, 7, 5}, Picture{3, 2, 13, 9}, Picture{1, 7, 1, 11},
                              Picture{5, 0, 33, 1}}) {
        const int stride = at.width + 3; // rows longer than the part copied
        std::vector<std::uint32_t> pixels(std::size_t(stride) * std::size_t(at.height));
        for (int y = 0; y < at.height; ++y)
            for (int x = 0; x < stride; ++x)
                pixels[std::size_t(y * stride + x)] = std::uint32_t(y) << 16 | std::uint32_t(x);
        const Magnified m = Magnify(pixels.data(), std::size_t(stride), at.left, at.top, at.width, at.height, s.dpi);
        const std::string where = std::to_string(at.width) + "x" + std::to_string(at.height) + " at " +
                                  std::to_string(at.left) + "," + std::to_string(at.top);
        EXPECT_EQ(m.device.left, FirstDevice(at.left, s.dpi)) << where;
        EXPECT_EQ(m.device.top, FirstDevice(at.top, s.dpi)) << where;
        EXPECT_EQ(m.device.right, FirstDevice(at.left + at.width, s.dpi)) << where;
        EXPECT_EQ(m.device.bottom, FirstDevice(at.top + at.height, s.dpi)) << where;
        const auto w = std::size_t(m.device.right - m.device.left), h = std::size_t(m.device.bottom - m.device.top);
        ASSERT_EQ(m.words.size(), w * h) << where;
        for (std::size_t dy = 0; dy < h; ++dy)
            for (std::size_t dx = 0; dx < w; ++dx) {
                const int x = PixelAt(m.device.left + (long long)dx, s.dpi) - at.left;
                const int y = PixelAt(m.device.top + (long long)dy, s.dpi) - at.top;
                ASSERT_EQ(m.words[dy * w + dx], std::uint32_t(y) << 16 | std::uint32_t(x))
                    << where << ", device pixel " << dx << "," << dy;
            }
        if (s.dpi == UnscaledDpi) {
            EXPECT_EQ(w * h, std::size_t(at.width) * std::size_t(at.height)) << where;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, ScaleTest, testing::ValuesIn(Scales),
                         [](const testing::TestParamInfo<Scale>& param) { return std::string(param.param.name); });

// Far away the pixel is the edge of what an int holds, and nothing
// overflows on the way.
TEST(WindowsScale, FarPositionsStopAtTheEdgeOfAnInt)
{
    EXPECT_EQ(PixelAt(LLONG_MAX / 200, 96), INT_MAX);
    EXPECT_EQ(PixelAt(-(LLONG_MAX / 200), 96), INT_MIN);
    EXPECT_EQ(PixelAt(INT_MAX, 192), INT_MAX / 2);
    EXPECT_EQ(PixelAt(INT_MIN, 192), INT_MIN / 2);
    EXPECT_EQ(FirstDevice(INT_MAX, 192), 2LL * INT_MAX);
    EXPECT_EQ(FirstDevice(INT_MIN, 120), (long long)INT_MIN * 5 / 4);
}

TEST(WindowsScale, AnEmptyPictureCoversNothing)
{
    const std::uint32_t word = 1;
    EXPECT_TRUE(Magnify(&word, 1, 4, 4, 0, 1, 144).words.empty());
    EXPECT_TRUE(Magnify(&word, 1, 4, 4, 1, 0, 144).words.empty());
}

} // namespace
