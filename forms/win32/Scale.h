// The form's pixels on a device of another scale: which device pixels show
// which of the form's pixels, in plain arithmetic (no window system here, so
// that it is tested on every build).
//
// The rule, as the desktop's and the page's: at a scale of dpi / 96 each
// device pixel d shows the form's pixel under its centre, the pixel
// ceil((d + 1/2) * 96 / dpi) - 1 (the lower of the two where the centre lies
// on the border between them). So each of the form's pixels is a block of
// whole device pixels, the picture's and the panels' alike, and a press on a
// device pixel acts on the pixel drawn there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace equitide::forms {

// 96 dots per inch is a scale of 1.
constexpr unsigned UnscaledDpi = 96;

// The form's pixel shown at device pixel device, clamped to what an int
// holds; dpi > 0.
int PixelAt(long long device, unsigned dpi);

// The first device pixel that shows pixel, the one after the last that
// shows pixel - 1; dpi > 0.
long long FirstDevice(long long pixel, unsigned dpi);

// A rectangle, left and top inside, right and bottom past it.
struct Box {
    long long left = 0;
    long long top = 0;
    long long right = 0;
    long long bottom = 0;
};

// The device pixels that show a rectangle of the form's pixels.
Box DeviceBox(const Box& pixels, unsigned dpi);

// A picture of width x height pixels (rows of stride words) with its
// top-left pixel at (left, top) of the form, as the device shows it: the
// device pixels it covers, and each one's word, row by row.
struct Magnified {
    Box device;
    std::vector<std::uint32_t> words;
};
Magnified Magnify(const std::uint32_t* pixels, std::size_t stride, int left, int top, int width, int height,
                  unsigned dpi);

} // namespace equitide::forms
