// The memory a resize of the picture's bitmap holds at its peak: never more
// than the old pixels and the new ones. Every array allocation of this
// program is counted, which is where bitmaps keep their pixels.
#include "window/FrmMain.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::atomic<std::size_t> liveBytes{0}, peakBytes{0};

} // namespace

void* operator new[](std::size_t size)
{
    void* p = std::malloc(std::max<std::size_t>(size, 1));
    if (p == nullptr)
        throw std::bad_alloc();
    const std::size_t live = liveBytes += malloc_usable_size(p);
    for (std::size_t peak = peakBytes; live > peak && !peakBytes.compare_exchange_weak(peak, live);) {
    }
    return p;
}

void operator delete[](void* p) noexcept
{
    if (p != nullptr) {
        liveBytes -= malloc_usable_size(p);
        std::free(p);
    }
}

void operator delete[](void* p, std::size_t) noexcept { operator delete[](p); }

namespace {

struct Resize {
    const char* name;
    int fromWidth, fromHeight, toWidth, toHeight;
};

void PrintTo(const Resize& c, std::ostream* out)
{
    *out << c.fromWidth << "x" << c.fromHeight << " to " << c.toWidth << "x" << c.toHeight;
}

class BitmapMemory : public testing::TestWithParam<Resize> {};

// A tall picture made wide and a wide one made tall, as a window dragged
// from one shape to the other: between them the bitmap of the new width and
// the old height (12004 x 12004 pixels, 576 MB) must never exist.
TEST_P(BitmapMemory, AResizeHoldsTheOldAndTheNewPixelsAtMost)
{
    const Resize& c = GetParam();
    TImage& image = *FrmMain->ImgDisplay;
    image.Width = c.fromWidth;
    image.Height = c.fromHeight;
    equitide::SizeBitmapToPicture(image);
    const std::size_t before = liveBytes;
    peakBytes = before;
    image.Width = c.toWidth;
    image.Height = c.toHeight;
    equitide::SizeBitmapToPicture(image);
    EXPECT_EQ(int(image.Picture->Bitmap->Width), c.toWidth);
    EXPECT_EQ(int(image.Picture->Bitmap->Height), c.toHeight);
    const std::size_t newPixels = std::size_t(c.toWidth) * std::size_t(c.toHeight) * 4;
    // The old pixels are among the bytes held before; a page of slack for
    // the allocator's rounding.
    EXPECT_LE(peakBytes - before, newPixels + 4096) << "peak " << peakBytes << " bytes, " << before << " before";
    image.Width = 8;
    image.Height = 8;
    equitide::SizeBitmapToPicture(image);
}

INSTANTIATE_TEST_SUITE_P(Window, BitmapMemory,
                         testing::Values(Resize{"TallToWide", 304, 12004, 12004, 304},
                                         Resize{"WideToTall", 12004, 304, 304, 12004}),
                         [](const testing::TestParamInfo<Resize>& p) { return std::string(p.param.name); });

class Recorder : public TCanvasObserver {
public:
    void Operation(std::string_view line) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
};

// The tool's trace of the largest picture it takes, on a picture that holds
// no pixels: its 1 GiB of pixels is never allocated, at no size on the way,
// and the drawing's operations are all reported.
TEST(BitmapMemory, ATraceOnAPictureWithoutPixelsAllocatesNone)
{
    TImage& image = *FrmMain->ImgDisplay;
    TBitmap& bitmap = *image.Picture->Bitmap;
    image.Width = 8;
    image.Height = 8;
    equitide::SizeBitmapToPicture(image);
    bitmap.SetHoldsPixels(false);
    const std::size_t before = liveBytes;
    peakBytes = before;
    Recorder recorder;
    const std::string caption = equitide::DrawSceneAt(16384, 16384, &recorder);
    const std::size_t peak = peakBytes;
    image.Width = 8;
    image.Height = 8;
    equitide::SizeBitmapToPicture(image);
    bitmap.SetHoldsPixels(true);
    EXPECT_EQ(caption, "Tidenhub: 174 mm");
    ASSERT_EQ(recorder.lines.size(), 77u);
    EXPECT_EQ(recorder.lines[2], "Rectangle(0, 0, 16384, 16384)");
    EXPECT_EQ(recorder.lines[76], "LineTo(14891, 8192)");
    // Far less than one row of the picture's pixels (64 KiB).
    EXPECT_LT(peak - before, std::size_t(4096)) << "peak " << peak << " bytes, " << before << " before";
}

} // namespace
