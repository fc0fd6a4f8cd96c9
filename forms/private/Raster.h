// The raster (private to the forms library): the bitmap's pixel words and the
// shapes the canvas paints into them, each clipped first. Every painter here
// takes a Target, the pixels with a clip rectangle inside the bitmap, and
// touches no pixel outside that clip, however far outside the bitmap the
// shape's own coordinates lie (anywhere in int's range): only the rows and
// columns inside the clip are computed at all.
#pragma once

#include "forms/Graphics.h"

#include "Face.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <cwchar>
#include <vector>

namespace equitide::forms {

// A colour as the bitmap's pixel word in the platform's layout (see TBitmap).
std::uint32_t ToPixel(TColor color);

#if defined(__wasm__)
// Sets count pixels, at least LongPixels of them, from first on: copies of a
// run of them kept in memory, which the engine copies with the processor's
// widest stores.
void FillLongPixels(std::uint32_t* first, std::size_t count, std::uint32_t pixel);
inline constexpr std::size_t LongPixels = 128;
#endif

// Sets count pixels from first on. Where a pixel is as wide as wchar_t, the
// C library's wide fill writes runs of them with the widest stores the
// processor has; WebAssembly's library stores one at a time, and its widest
// store that every engine has is 64 bits: two pixels a store, eight stores a
// turn of the loop, and long runs are copied (FillLongPixels).
inline void FillPixels(std::uint32_t* first, std::size_t count, std::uint32_t pixel)
{
#if defined(__wasm__)
    if (count >= LongPixels) {
        FillLongPixels(first, count, pixel);
        return;
    }
    const std::uint64_t two = std::uint64_t(pixel) << 32 | pixel;
    std::uint32_t* const end = first + count;
    for (; end - first >= 16; first += 16)
        for (int i = 0; i < 16; i += 2)
            std::memcpy(first + i, &two, sizeof two);
    for (; end - first >= 2; first += 2)
        std::memcpy(first, &two, sizeof two);
    if (first != end)
        *first = pixel;
#else
    if constexpr (sizeof(wchar_t) == sizeof(std::uint32_t))
        std::wmemset(reinterpret_cast<wchar_t*>(first), static_cast<wchar_t>(pixel), count);
    else
        std::fill_n(first, count, pixel);
#endif
}

inline bool Empty(const TRect& r) { return r.Left >= r.Right || r.Top >= r.Bottom; }

inline TRect Intersection(const TRect& a, const TRect& b)
{
    return {std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom)};
}

// The rectangle of columns from..to - 1 and rows top..bottom - 1, clamped to
// width x height.
inline TRect Clamped(std::int64_t from, std::int64_t top, std::int64_t to, std::int64_t bottom, int width, int height)
{
    return {int(std::clamp<std::int64_t>(from, 0, width)), int(std::clamp<std::int64_t>(top, 0, height)),
            int(std::clamp<std::int64_t>(to, 0, width)), int(std::clamp<std::int64_t>(bottom, 0, height))};
}

// The pixels of a bitmap, for painting spans into without a call per pixel.
// Everything painted through it stays inside its clip rectangle, which lies
// inside the bitmap.
class Target {
public:
    Target(std::uint32_t* pixels, int width, const TRect& clip) : pixels_(pixels), width_(width), clip_(clip) {}
    const TRect& Clip() const { return clip_; }
    std::uint32_t* Row(std::int64_t y) const { return pixels_ + y * width_; }

    // Paints columns from..to (inclusive) of row y, whatever part of them
    // lies inside the clip; the caller has clipped y.
    void Span(std::int64_t y, std::int64_t from, std::int64_t to, std::uint32_t pixel) const
    {
        from = std::max<std::int64_t>(from, clip_.Left);
        to = std::min<std::int64_t>(to, clip_.Right - 1);
        if (from > to)
            return;
        FillPixels(Row(y) + from, std::size_t(to - from + 1), pixel);
    }

private:
    std::uint32_t* pixels_;
    std::int64_t width_;
    TRect clip_;
};

// The ellipse inscribed in the box of columns x1 to x2 - 1 and rows y1 to
// y2 - 1. Row y covers the pixels whose centres lie within half a pixel of
// the ellipse's chord on that row.
class InscribedEllipse {
public:
    struct Chord {
        std::int64_t left, right;
    };

    InscribedEllipse(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2);
    Chord At(std::int64_t y) const;

private:
    double cx_, cy_, a_, b_;
};

// The chords of the last two ellipses painted, for their rows inside the
// bitmap and one beyond each end: a redraw paints the same ellipses again,
// in parts, and a wide outline paints two at a time (see Above).
class EllipseRows {
public:
    // The chords of one ellipse, indexed by row; none when there was no room
    // for them.
    struct Rows {
        const InscribedEllipse::Chord* chords = nullptr;
        std::int64_t first = 0;
        InscribedEllipse::Chord operator[](std::int64_t y) const { return chords[y - first]; }
    };

    // The chords of the ellipse inscribed in the box. Asking for a second
    // ellipse keeps the first one's rows where they are.
    Rows For(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2, int height);

private:
    struct Kept {
        std::int64_t x1 = -1, y1 = -1, x2 = -1, y2 = -1, first = 0;
        int height = -1;
        std::vector<InscribedEllipse::Chord> chords;
    };
    Kept kept_[2];
    // The one asked for least recently, which a new ellipse replaces.
    int older_ = 0;
};

// The box of columns x1 to x2 - 1 and rows y1 to y2 - 1, or the ellipse
// inscribed in it: its chord on each row.
class BoxRows {
public:
    BoxRows(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2, bool ellipse, EllipseRows& rows,
            int height);
    std::int64_t Top() const { return y1_; }
    std::int64_t Bottom() const { return y2_ - 1; }
    // The columns of row y, Top() - 1 <= y <= Bottom() + 1, that lie inside
    // the bitmap's rows.
    InscribedEllipse::Chord At(std::int64_t y) const
    {
        if (!ellipse_)
            return {x1_, x2_ - 1};
        return kept_.chords != nullptr ? kept_[y] : shape_.At(y);
    }

private:
    std::int64_t x1_, y1_, x2_, y2_;
    bool ellipse_;
    InscribedEllipse shape_;
    EllipseRows::Rows kept_;
};

// The columns of each row that a shape painted next covers whole, so that
// what lies beneath it need not paint them: nothing, or every pixel of a box
// or an ellipse on its rows. Painting the one and then the other gives the
// same pixels whether these columns are painted first or not.
class Above {
public:
    Above() = default;
    explicit Above(const BoxRows& shape) : shape_(&shape) {}
    // The columns of row y covered above, or left > right for none.
    InscribedEllipse::Chord At(std::int64_t y) const
    {
        if (shape_ == nullptr || y < shape_->Top() || y > shape_->Bottom())
            return {1, 0};
        return shape_->At(y);
    }

private:
    const BoxRows* shape_ = nullptr;
};

// Outlines with the pen and fills with the brush the shape, a box or an
// ellipse, but leaves unpainted what above covers. Every other pixel of the
// shape's chords inside the target's clip is painted (and, where an
// ellipse's outline runs on along a flat row, perhaps a few beside them).
void PaintBox(const Target& target, const BoxRows& shape, std::uint32_t pen, std::uint32_t brush,
              const Above& above = Above());

// Visits the pixels of the line from (x0, y0) to (x1, y1) without its end
// pixel that lie inside clip. Qt's aliased lines drop the start pixel on
// lines drawn leftward or upward and paint a pixel for a zero-length line,
// so the canvas steps the pixels itself.
//
// Pixel i along the major axis sits at minor offset round(i * minor / major),
// halves rounded away from the start. The closed form lets clipping come
// first: only the steps whose major coordinate lies inside the clip are
// visited, however far outside the line's ends are.
template <class Visit>
void LinePixels(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, const TRect& clip, Visit&& visit)
{
    const std::int64_t dx = x1 - x0;
    const std::int64_t dy = y1 - y0;
    const bool xMajor = std::llabs(dx) >= std::llabs(dy);
    const std::int64_t major = xMajor ? std::llabs(dx) : std::llabs(dy);
    if (major == 0)
        return;
    const std::int64_t minor = xMajor ? std::llabs(dy) : std::llabs(dx);
    const std::int64_t majorStart = xMajor ? x0 : y0;
    const std::int64_t minorStart = xMajor ? y0 : x0;
    const std::int64_t majorStep = (xMajor ? dx : dy) < 0 ? -1 : 1;
    const std::int64_t minorStep = (xMajor ? dy : dx) < 0 ? -1 : 1;
    const std::int64_t majorLow = xMajor ? clip.Left : clip.Top;
    const std::int64_t majorHigh = xMajor ? clip.Right : clip.Bottom;
    const std::int64_t minorLow = xMajor ? clip.Top : clip.Left;
    const std::int64_t minorHigh = xMajor ? clip.Bottom : clip.Right;

    // Steps i in [first, last] keep the major coordinate inside [majorLow, majorHigh).
    std::int64_t first = 0;
    std::int64_t last = major - 1;
    if (majorStep > 0) {
        first = std::max(first, majorLow - majorStart);
        last = std::min(last, majorHigh - 1 - majorStart);
    } else {
        first = std::max(first, majorStart - (majorHigh - 1));
        last = std::min(last, majorStart - majorLow);
    }
    if (first > last)
        return;
    // The offset's numerator 2 i minor + major over 2 major, as quotient
    // and remainder: one division for the first step, then each step adds
    // 2 minor <= 2 major to the remainder and carries at most once.
    // The first numerator can exceed 64 bits for lines between the ends of
    // int's range; quotient and remainder then fit again.
    __extension__ typedef __int128 Wide;
    const std::int64_t denominator = 2 * major;
    const Wide numerator = Wide(2) * first * minor + major;
    std::int64_t quotient = std::int64_t(numerator / denominator);
    std::int64_t remainder = std::int64_t(numerator % denominator);
    for (std::int64_t i = first; i <= last; ++i) {
        const std::int64_t m = minorStart + minorStep * quotient;
        remainder += 2 * minor;
        if (remainder >= denominator) {
            remainder -= denominator;
            ++quotient;
        }
        if (m < minorLow || m >= minorHigh)
            continue;
        const std::int64_t a = majorStart + majorStep * i;
        if (xMajor)
            visit(a, m);
        else
            visit(m, a);
    }
}

// The thin pen's line from (x0, y0) to (x1, y1): the pixels LinePixels visits.
void PaintLine(const Target& target, std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
               std::uint32_t pen);

// A wider pen's line: the pixels whose centres lie within width / 2 of the
// segment from the centre of pixel (x0, y0) to that of (x1, y1).
void PaintWideLine(const Target& target, std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, int width,
                   std::uint32_t pen);

// A laid-out text with the top-left corner of its first cell at (x, y):
// its cells, lineHeight rows high, in brush, and its glyphs, baseline rows
// below the top, in pen over them.
void PaintText(const Target& target, std::int64_t x, std::int64_t y, const equitide::Face::Text& layout, int baseline,
               int lineHeight, std::uint32_t pen, std::uint32_t brush);

} // namespace equitide::forms
