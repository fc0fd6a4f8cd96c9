#include "Scale.h"

#include <algorithm>
#include <climits>

namespace equitide::forms {

namespace {

// a / b rounded down, b > 0.
long long FloorDiv(long long a, long long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

} // namespace

// ceil(x) - 1 is floor of the integer x's numerator less one over its
// denominator: ceil((2d + 1) * 48 / dpi) - 1 = floor((96 d + 47) / dpi).
int PixelAt(long long device, unsigned dpi)
{
    return int(std::clamp<long long>(FloorDiv(96 * device + 47, dpi), INT_MIN, INT_MAX));
}

// The least d with (2d + 1) * 48 > pixel * dpi.
long long FirstDevice(long long pixel, unsigned dpi) { return FloorDiv(pixel * dpi - 48, 96) + 1; }

Box DeviceBox(const Box& pixels, unsigned dpi)
{
    return Box{FirstDevice(pixels.left, dpi), FirstDevice(pixels.top, dpi), FirstDevice(pixels.right, dpi),
               FirstDevice(pixels.bottom, dpi)};
}

Magnified Magnify(const std::uint32_t* pixels, std::size_t stride, int left, int top, int width, int height,
                  unsigned dpi)
{
    Magnified out;
    if (width <= 0 || height <= 0)
        return out;
    out.device = DeviceBox(Box{left, top, (long long)left + width, (long long)top + height}, dpi);
    const Box& d = out.device;
    const auto w = std::size_t(d.right - d.left), h = std::size_t(d.bottom - d.top);
    out.words.resize(w * h);
    for (std::size_t dy = 0; dy < h; ++dy) {
        // Each device pixel takes the picture pixel it shows; the clamps
        // only keep the reads inside the picture.
        const long long y = std::clamp<long long>(PixelAt(d.top + (long long)dy, dpi) - (long long)top, 0, height - 1);
        const std::uint32_t* row = pixels + std::size_t(y) * stride;
        for (std::size_t dx = 0; dx < w; ++dx) {
            const long long x =
                std::clamp<long long>(PixelAt(d.left + (long long)dx, dpi) - (long long)left, 0, width - 1);
            out.words[dy * w + dx] = row[std::size_t(x)];
        }
    }
    return out;
}

} // namespace equitide::forms
