#include "private/Raster.h"

#include "private/Platform.h"

#include <bit>
#include <cmath>
#include <new>

namespace equitide::forms {

// The bitmap's pixel words are read as bytes in memory order where the
// platform's layout names bytes: every target here is little-endian.
static_assert(std::endian::native == std::endian::little);

// 0xFFRRGGBB, or the bytes red, green, blue and an opaque alpha in memory
// order, which is the colour's own 0x00BBGGRR with the alpha set.
std::uint32_t ToPixel(TColor color)
{
    const std::uint32_t c = color;
    if (PlatformPixels == PixelLayout::Rgba)
        return 0xFF000000u | (c & 0xFFFFFF);
    return 0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
}

#if defined(__wasm__)
// The run is a row's worth of the pixel most recently filled, made again
// when another is asked for; the forms run on one thread. The copies are
// WebAssembly's bulk memory copy, which every engine that has WebAssembly's
// exceptions (which the page needs) has too. It is asked for on this
// function alone, where it pays; the link's optimiser then uses it for
// other copies and fills as well. Runs shorter than LongPixels are quicker
// stored than copied.
__attribute__((target("bulk-memory"))) void FillLongPixels(std::uint32_t* first, std::size_t count,
                                                           std::uint32_t pixel)
{
    constexpr std::size_t RunPixels = 1024;
    alignas(16) static std::uint32_t run[RunPixels];
    static bool made = false;
    static std::uint32_t madeOf = 0;
    if (!made || madeOf != pixel) {
        const std::uint64_t two = std::uint64_t(pixel) << 32 | pixel;
        for (std::size_t i = 0; i < RunPixels; i += 2)
            std::memcpy(run + i, &two, sizeof two);
        made = true;
        madeOf = pixel;
    }
    while (count > 0) {
        const std::size_t n = std::min(count, RunPixels);
        std::memcpy(first, run, n * sizeof *run);
        first += n;
        count -= n;
    }
}
#endif

InscribedEllipse::InscribedEllipse(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2)
    : cx_(double(x1 + x2 - 1) / 2), cy_(double(y1 + y2 - 1) / 2), a_(double(x2 - x1 - 1) / 2),
      b_(double(y2 - y1 - 1) / 2)
{
}

InscribedEllipse::Chord InscribedEllipse::At(std::int64_t y) const
{
    const double dy = double(y) - cy_;
    const double t = b_ > 0 ? 1 - (dy / b_) * (dy / b_) : 1;
    const double w = a_ * std::sqrt(std::max(t, 0.0));
    return {std::int64_t(std::ceil(cx_ - w - 0.5)), std::int64_t(std::floor(cx_ + w + 0.5))};
}

EllipseRows::Rows EllipseRows::For(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2, int height)
{
    for (int i = 0; i < 2; ++i) {
        const Kept& k = kept_[i];
        if (x1 == k.x1 && y1 == k.y1 && x2 == k.x2 && y2 == k.y2 && height == k.height) {
            older_ = 1 - i;
            return {k.chords.data(), k.first};
        }
    }
    Kept& k = kept_[older_];
    k.x1 = k.y1 = k.x2 = k.y2 = -1;
    k.first = std::max<std::int64_t>(y1, 0) - 1;
    const std::int64_t last = std::min<std::int64_t>(y2 - 1, height - 1) + 1;
    try {
        k.chords.resize(std::size_t(std::max<std::int64_t>(last - k.first + 1, 0)));
    } catch (const std::bad_alloc&) {
        k.chords.clear();
        return {};
    }
    const InscribedEllipse shape(x1, y1, x2, y2);
    for (std::size_t i = 0; i < k.chords.size(); ++i)
        k.chords[i] = shape.At(k.first + std::int64_t(i));
    k.x1 = x1;
    k.y1 = y1;
    k.x2 = x2;
    k.y2 = y2;
    k.height = height;
    older_ = 1 - older_;
    return {k.chords.data(), k.first};
}

BoxRows::BoxRows(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2, bool ellipse, EllipseRows& rows,
                 int height)
    : x1_(x1), y1_(y1), x2_(x2), y2_(y2), ellipse_(ellipse), shape_(x1, y1, x2, y2),
      kept_(ellipse ? rows.For(x1, y1, x2, y2, height) : EllipseRows::Rows())
{
}

// Row by row and clipped first, so that the pixels are exactly the canvas's
// own and a full-picture box costs one fill.
void PaintBox(const Target& target, const BoxRows& shape, std::uint32_t pen, std::uint32_t brush, const Above& above)
{
    const std::int64_t first = std::max<std::int64_t>(shape.Top(), target.Clip().Top);
    const std::int64_t last = std::min<std::int64_t>(shape.Bottom(), target.Clip().Bottom - 1);
    if (first > last)
        return;
    // Columns from..to of row y but those covered above.
    const auto span = [&](std::int64_t y, const InscribedEllipse::Chord& covered, std::int64_t from, std::int64_t to,
                          std::uint32_t pixel) {
        if (covered.left > covered.right) {
            target.Span(y, from, to, pixel);
            return;
        }
        target.Span(y, from, std::min(to, covered.left - 1), pixel);
        target.Span(y, std::max(from, covered.right + 1), to, pixel);
    };
    InscribedEllipse::Chord before = shape.At(first - 1);
    InscribedEllipse::Chord chord = shape.At(first);
    for (std::int64_t y = first; y <= last; ++y) {
        const InscribedEllipse::Chord after = shape.At(y + 1);
        const InscribedEllipse::Chord covered = above.At(y);
        if (y == shape.Top() || y == shape.Bottom()) {
            span(y, covered, chord.left, chord.right, pen);
        } else {
            // The outline runs on along the row as far as the narrower
            // neighbouring row begins, so that it has no gaps where it is
            // flat (a box's rows are all as wide: its sides are one pixel).
            const std::int64_t leftEnd = std::max(chord.left, std::max(before.left, after.left) - 1);
            const std::int64_t rightStart = std::min(chord.right, std::min(before.right, after.right) + 1);
            if (pen == brush) {
                span(y, covered, chord.left, std::max(chord.right, leftEnd), pen);
            } else {
                span(y, covered, chord.left, leftEnd, pen);
                span(y, covered, leftEnd + 1, rightStart - 1, brush);
                span(y, covered, std::max(rightStart, leftEnd + 1), chord.right, pen);
            }
        }
        before = chord;
        chord = after;
    }
}

void PaintLine(const Target& target, std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
               std::uint32_t pen)
{
    LinePixels(x0, y0, x1, y1, target.Clip(), [&](std::int64_t x, std::int64_t y) { target.Row(y)[x] = pen; });
}

// Round ends, row by row. The region is convex, so each row holds one run
// of its pixels: the union of the runs of the two end discs and of the band
// between them.
void PaintWideLine(const Target& target, std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, int width,
                   std::uint32_t pen)
{
    const double r = width / 2.0;
    const double ax = double(x0), ay = double(y0), dx = double(x1 - x0), dy = double(y1 - y0);
    const double length2 = dx * dx + dy * dy;
    const TRect& clip = target.Clip();
    const std::int64_t reach = (width + 1) / 2;
    const std::int64_t top = std::max<std::int64_t>(std::min(y0, y1) - reach, clip.Top);
    const std::int64_t bottom = std::min<std::int64_t>(std::max(y0, y1) + reach, clip.Bottom - 1);
    for (std::int64_t y = top; y <= bottom; ++y) {
        const double py = double(y);
        double left = HUGE_VAL, right = -HUGE_VAL;
        const auto disc = [&](double cx, double cy) {
            const double h = r * r - (py - cy) * (py - cy);
            if (h < 0)
                return;
            const double w = std::sqrt(h);
            left = std::min(left, cx - w);
            right = std::max(right, cx + w);
        };
        disc(ax, ay);
        disc(double(x1), double(y1));
        if (length2 > 0) {
            // 0 <= (p - a).d <= |d|^2 and |(p - a) x d| <= r |d|, each an
            // interval of x on this row (or every x, or none).
            double from = -HUGE_VAL, to = HUGE_VAL;
            const auto within = [&](double slope, double offset, double low, double high) {
                // low <= slope * x + offset <= high
                if (slope == 0) {
                    if (offset < low || offset > high)
                        from = HUGE_VAL;
                    return;
                }
                double a = (low - offset) / slope, b = (high - offset) / slope;
                if (a > b)
                    std::swap(a, b);
                from = std::max(from, a);
                to = std::min(to, b);
            };
            const double along = (py - ay) * dy - ax * dx, across = -ax * dy - (py - ay) * dx;
            within(dx, along, 0, length2);
            const double band = r * std::sqrt(length2);
            within(dy, across, -band, band);
            if (from <= to) {
                left = std::min(left, from);
                right = std::max(right, to);
            }
        }
        if (left > right)
            continue;
        const double first = std::ceil(left), last = std::floor(right);
        if (first > last || last < clip.Left || first >= clip.Right)
            continue;
        target.Span(y, std::int64_t(std::max(first, double(clip.Left))), std::int64_t(std::min(last, double(clip.Right))),
                    pen);
    }
}

void PaintText(const Target& target, std::int64_t x, std::int64_t y, const equitide::Face::Text& layout, int baseline,
               int lineHeight, std::uint32_t pen, std::uint32_t brush)
{
    const TRect& clip = target.Clip();
    const std::int64_t top = std::max<std::int64_t>(y, clip.Top);
    const std::int64_t bottom = std::min<std::int64_t>(y + lineHeight, clip.Bottom);
    for (std::int64_t row = top; row < bottom; ++row)
        target.Span(row, x, x + layout.advance - 1, brush);
    for (const equitide::Face::Placed& placed : layout.glyphs) {
        const equitide::Face::Glyph& glyph = *placed.glyph;
        const std::int64_t left = x + placed.pen + glyph.left;
        const std::int64_t first = y + baseline - glyph.top;
        const int fromColumn = int(std::clamp<std::int64_t>(clip.Left - left, 0, glyph.width));
        const int toColumn = int(std::clamp<std::int64_t>(clip.Right - left, 0, glyph.width));
        const int fromRow = int(std::clamp<std::int64_t>(clip.Top - first, 0, glyph.rows));
        const int toRow = int(std::clamp<std::int64_t>(clip.Bottom - first, 0, glyph.rows));
        for (int row = fromRow; row < toRow; ++row) {
            std::uint32_t* const pixels = target.Row(first + row);
            for (int column = fromColumn; column < toColumn; ++column)
                if (glyph.At(column, row))
                    pixels[left + column] = pen;
        }
    }
}

} // namespace equitide::forms
