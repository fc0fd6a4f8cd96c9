#include "forms/Graphics.h"

#include "private/Face.h"
#include "private/Platform.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>

namespace {

// The bitmap's pixel words are read as bytes in memory order where the
// platform's layout names bytes: every target here is little-endian.
static_assert(std::endian::native == std::endian::little);

// A colour as the bitmap's pixel word (see TBitmap): 0xFFRRGGBB, or the bytes
// red, green, blue and an opaque alpha in memory order, which is the colour's
// own 0x00BBGGRR with the alpha set.
std::uint32_t ToPixel(TColor color)
{
    const std::uint32_t c = color;
    if (equitide::forms::PlatformPixels == equitide::forms::PixelLayout::Rgba)
        return 0xFF000000u | (c & 0xFFFFFF);
    return 0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
}

// Sets count pixels from first on. Where a pixel is as wide as wchar_t, the
// C library's wide fill writes runs of them with the widest stores the
// processor has; WebAssembly's library stores one at a time, and its widest
// store that every engine has is 64 bits: two pixels a store, unrolled.
void FillPixels(std::uint32_t* first, std::size_t count, std::uint32_t pixel)
{
#if defined(__wasm__)
    const std::uint64_t two = std::uint64_t(pixel) << 32 | pixel;
    std::uint32_t* const end = first + count;
    for (; end - first >= 2; first += 2)
        std::memcpy(first, &two, sizeof two);
    if (first != end)
        *first = pixel;
    return;
#endif
    if constexpr (sizeof(wchar_t) == sizeof(std::uint32_t))
        std::wmemset(reinterpret_cast<wchar_t*>(first), static_cast<wchar_t>(pixel), count);
    else
        std::fill_n(first, count, pixel);
}

} // namespace

std::string ColorToString(TColor color)
{
    switch (color) {
    case clBlack: return "clBlack";
    case clGray: return "clGray";
    case clWhite: return "clWhite";
    }
    char text[16];
    std::snprintf(text, sizeof text, "$%08X", unsigned(color));
    return text;
}

void TBrush::SetColor(TColor color)
{
    color_ = color;
    canvas_->ReportColor("Brush.Color", color);
}

void TPen::SetColor(TColor color)
{
    color_ = color;
    canvas_->ReportColor("Pen.Color", color);
}

void TPen::SetWidth(int width)
{
    width_ = std::clamp(width, 1, MaxWidth);
    canvas_->Report("Pen.Width = %d", width_);
}

void TFont::SetColor(TColor color)
{
    color_ = color;
    canvas_->ReportColor("Font.Color", color);
}

struct TCanvas::LaidOut {
    std::string text;
    equitide::Face::Text layout;
};

// One painting operation with all it depends on: its coordinates, colours
// as pixel words and text, so that two are equal exactly when they paint the
// same pixels alike.
struct TCanvas::Op {
    enum class Kind : std::uint8_t { Box, Ellipse, Line, Text };
    Kind kind = Kind::Box;
    // A box: its columns x1 to x2 - 1 and rows y1 to y2 - 1; a line: from
    // (x1, y1) to (x2, y2); a text: its first cell's top-left at (x1, y1).
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    std::uint32_t pen = 0;   // outline, line or glyph colour
    std::uint32_t brush = 0; // box fill or text cells; 0 for a line
    std::shared_ptr<const LaidOut> text;
    // The pixels it may paint, inside the bitmap.
    TRect bounds;
    // The pen's width, for lines and outlines.
    int width = 1;

    bool operator==(const Op& o) const
    {
        return kind == o.kind && x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2 && pen == o.pen
               && brush == o.brush && width == o.width
               && (text == o.text || (text != nullptr && o.text != nullptr && text->text == o.text->text));
    }
};

namespace {

bool Empty(const TRect& r) { return r.Left >= r.Right || r.Top >= r.Bottom; }

TRect Intersection(const TRect& a, const TRect& b)
{
    return {std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom)};
}

// The rectangle of columns from..to - 1 and rows top..bottom - 1, clamped to
// width x height.
TRect Clamped(std::int64_t from, std::int64_t top, std::int64_t to, std::int64_t bottom, int width, int height)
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

    InscribedEllipse(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2)
        : cx_(double(x1 + x2 - 1) / 2), cy_(double(y1 + y2 - 1) / 2), a_(double(x2 - x1 - 1) / 2),
          b_(double(y2 - y1 - 1) / 2)
    {
    }

    Chord At(std::int64_t y) const
    {
        const double dy = double(y) - cy_;
        const double t = b_ > 0 ? 1 - (dy / b_) * (dy / b_) : 1;
        const double w = a_ * std::sqrt(std::max(t, 0.0));
        return {std::int64_t(std::ceil(cx_ - w - 0.5)), std::int64_t(std::floor(cx_ + w + 0.5))};
    }

private:
    double cx_, cy_, a_, b_;
};

// The chords of the last ellipse painted, for its rows inside the bitmap and
// one beyond each end: a redraw paints the same ellipse again, in parts.
class EllipseRows {
public:
    // The chords of the ellipse inscribed in the box, indexed by row - First();
    // nullptr when there is no room for them.
    const InscribedEllipse::Chord* For(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2, int height)
    {
        if (!(x1 == x1_ && y1 == y1_ && x2 == x2_ && y2 == y2_ && height == height_)) {
            x1_ = y1_ = x2_ = y2_ = -1;
            first_ = std::max<std::int64_t>(y1, 0) - 1;
            const std::int64_t last = std::min<std::int64_t>(y2 - 1, height - 1) + 1;
            try {
                chords_.resize(std::size_t(std::max<std::int64_t>(last - first_ + 1, 0)));
            } catch (const std::bad_alloc&) {
                chords_.clear();
                return nullptr;
            }
            const InscribedEllipse shape(x1, y1, x2, y2);
            for (std::size_t i = 0; i < chords_.size(); ++i)
                chords_[i] = shape.At(first_ + std::int64_t(i));
            x1_ = x1;
            y1_ = y1;
            x2_ = x2;
            y2_ = y2;
            height_ = height;
        }
        return chords_.data();
    }
    std::int64_t First() const { return first_; }

private:
    std::int64_t x1_ = -1, y1_ = -1, x2_ = -1, y2_ = -1, first_ = 0;
    int height_ = -1;
    std::vector<InscribedEllipse::Chord> chords_;
};

// Outlines with the pen and fills with the brush the box, or the ellipse
// inscribed in it, row by row and clipped first, so that the pixels are
// exactly the canvas's own and a full-picture box costs one fill.
void PaintBox(const Target& target, std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2, bool ellipse,
              std::uint32_t pen, std::uint32_t brush, EllipseRows& rows, int height)
{
    const std::int64_t first = std::max<std::int64_t>(y1, target.Clip().Top);
    const std::int64_t last = std::min<std::int64_t>(y2 - 1, target.Clip().Bottom - 1);
    const std::int64_t left = x1, right = x2 - 1;
    if (!ellipse) {
        for (std::int64_t y = first; y <= last; ++y) {
            if (y == y1 || y == y2 - 1) {
                target.Span(y, left, right, pen);
            } else {
                target.Span(y, left, left, pen);
                target.Span(y, left + 1, right - 1, brush);
                target.Span(y, right, right, pen);
            }
        }
        return;
    }
    if (first > last)
        return;
    const InscribedEllipse shape(x1, y1, x2, y2);
    const InscribedEllipse::Chord* const kept = rows.For(x1, y1, x2, y2, height);
    const auto at = [&](std::int64_t y) { return kept != nullptr ? kept[y - rows.First()] : shape.At(y); };
    InscribedEllipse::Chord above = at(first - 1);
    InscribedEllipse::Chord chord = at(first);
    for (std::int64_t y = first; y <= last; ++y) {
        const InscribedEllipse::Chord below = at(y + 1);
        if (y == y1 || y == y2 - 1) {
            target.Span(y, chord.left, chord.right, pen);
        } else {
            // The outline runs on along the row as far as the narrower
            // neighbouring row begins, so that it has no gaps where it is flat.
            const std::int64_t leftEnd = std::max(chord.left, std::max(above.left, below.left) - 1);
            const std::int64_t rightStart = std::min(chord.right, std::min(above.right, below.right) + 1);
            target.Span(y, chord.left, leftEnd, pen);
            target.Span(y, leftEnd + 1, rightStart - 1, brush);
            target.Span(y, std::max(rightStart, leftEnd + 1), chord.right, pen);
        }
        above = chord;
        chord = below;
    }
}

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

// Paints the pixels whose centres lie within width / 2 of the segment from
// the centre of pixel (x0, y0) to that of (x1, y1), inside the target's
// clip: a line with round ends, row by row. The region is convex, so each
// row holds one run of them: the union of the runs of the two end discs and
// of the band between them.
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

} // namespace

// Where a redraw stands: the operations being recorded, those whose pixels
// the bitmap holds, and the cells and rectangles that the comparison of the
// two marks for painting again. Kept from one redraw to the next, so that a
// redraw allocates nothing once the sizes are reached.
struct TCanvas::Redraw {
    // Whether the operations since the last whole-bitmap box are recorded.
    bool recording = false;
    std::vector<Op> recorded;
    // Whether the bitmap's pixels are exactly what shown paints.
    bool valid = false;
    std::vector<Op> shown;

    // The bitmap in cells of CellWidth x BandHeight pixels: a bit for each
    // cell of a band of rows that a differing operation covers, and whether
    // a band has any.
    static constexpr int CellWidth = 8;
    static constexpr int BandHeight = 32;
    std::size_t words = 0; // per band
    std::vector<std::uint64_t> cells;
    std::vector<std::uint8_t> bandMarked;
    std::vector<TRect> damage;
    EllipseRows ellipse;

    // Sizes the cells for a width x height bitmap; throws std::bad_alloc.
    void SizeCells(int width, int height)
    {
        const std::size_t columns = std::size_t(width + CellWidth - 1) / CellWidth;
        const std::size_t bands = std::size_t(height + BandHeight - 1) / BandHeight;
        const std::size_t perBand = (columns + 63) / 64;
        if (perBand == words && bands == bandMarked.size())
            return;
        words = 0;
        cells.assign(perBand * bands, 0);
        bandMarked.assign(bands, 0);
        words = perBand;
    }

    void Mark(std::int64_t x, std::int64_t y)
    {
        const std::size_t column = std::size_t(x / CellWidth), band = std::size_t(y / BandHeight);
        cells[band * words + column / 64] |= std::uint64_t{1} << (column % 64);
        bandMarked[band] = 1;
    }

    void Mark(const TRect& r)
    {
        if (Empty(r))
            return;
        for (int band = r.Top / BandHeight; band <= (r.Bottom - 1) / BandHeight; ++band)
            for (int column = r.Left / CellWidth; column <= (r.Right - 1) / CellWidth; ++column)
                Mark(std::int64_t(column) * CellWidth, std::int64_t(band) * BandHeight);
    }

    // The cells that op paints.
    void Cover(const Op& op)
    {
        if (op.kind == Op::Kind::Line && op.width == 1)
            LinePixels(op.x1, op.y1, op.x2, op.y2, op.bounds, [this](std::int64_t x, std::int64_t y) { Mark(x, y); });
        else
            Mark(op.bounds);
    }

    // Turns the marked cells into rectangles, clearing them: in each band the
    // runs of marked cells, those less than Join cells apart taken as one;
    // a run as wide as a rectangle ending on the band's top extends it.
    std::vector<std::size_t> open, opened; // rectangles ending on this band's top, and on the next's
    void CollectDamage(int width, int height)
    {
        constexpr std::size_t Join = 3;
        damage.clear();
        open.clear();
        for (std::size_t band = 0; band < bandMarked.size(); ++band) {
            if (!bandMarked[band]) {
                open.clear();
                continue;
            }
            bandMarked[band] = 0;
            const int top = int(band) * BandHeight, bottom = std::min(top + BandHeight, height);
            opened.clear();
            std::uint64_t* const row = &cells[band * words];
            std::size_t runStart = 0, runEnd = 0;
            bool inRun = false;
            const auto emit = [&] {
                const int left = int(runStart) * CellWidth, right = std::min(int(runEnd) * CellWidth, width);
                for (const std::size_t i : open)
                    if (damage[i].Left == left && damage[i].Right == right) {
                        damage[i].Bottom = bottom;
                        opened.push_back(i);
                        return;
                    }
                damage.push_back(TRect{left, top, right, bottom});
                opened.push_back(damage.size() - 1);
            };
            for (std::size_t w = 0; w < words; ++w) {
                std::uint64_t bits = row[w];
                row[w] = 0;
                while (bits != 0) {
                    // The next run of marked cells within this word.
                    const int from = std::countr_zero(bits);
                    const int length = std::countr_one(bits >> from);
                    const std::size_t start = w * 64 + std::size_t(from), end = start + std::size_t(length);
                    bits = from + length >= 64 ? 0 : bits & ~(((std::uint64_t{1} << length) - 1) << from);
                    if (inRun && start - runEnd < Join) {
                        runEnd = end;
                        continue;
                    }
                    if (inRun)
                        emit();
                    inRun = true;
                    runStart = start;
                    runEnd = end;
                }
            }
            if (inRun)
                emit();
            open.swap(opened);
        }
    }

    void ClearCells()
    {
        std::fill(cells.begin(), cells.end(), std::uint64_t{0});
        std::fill(bandMarked.begin(), bandMarked.end(), std::uint8_t{0});
    }
};

namespace {

// Every canvas with recorded operations not yet painted, linked through
// nextUnsettled_. The forms run on one thread.
TCanvas* Unsettled = nullptr;

} // namespace

TCanvas::TCanvas(TBitmap* bitmap) : bitmap_(bitmap), redraw_(std::make_unique<Redraw>()) {}

TCanvas::~TCanvas()
{
    for (TCanvas** link = &Unsettled; *link != nullptr; link = &(*link)->nextUnsettled_)
        if (*link == this) {
            *link = nextUnsettled_;
            break;
        }
}

// Formats one operation for the observer. Nothing is formatted when no
// observer listens, so an unobserved canvas pays one test per operation.
template <class... Args>
void TCanvas::Report(const char* format, Args... args)
{
    if (observer_ == nullptr)
        return;
    char line[96];
    const int n = std::snprintf(line, sizeof line, format, args...);
    observer_->Operation(std::string_view(line, std::size_t(std::clamp(n, 0, int(sizeof line) - 1))));
}

void TCanvas::ReportColor(const char* what, TColor color)
{
    if (observer_ == nullptr)
        return;
    observer_->Operation(std::string(what) + " = " + ColorToString(color));
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2)
{
    Report("Rectangle(%d, %d, %d, %d)", x1, y1, x2, y2);
    Box(x1, y1, x2, y2, false);
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2)
{
    Report("Ellipse(%d, %d, %d, %d)", x1, y1, x2, y2);
    Box(x1, y1, x2, y2, true);
}

// The box of columns x1 to x2 - 1 and rows y1 to y2 - 1, or the ellipse
// inscribed in it, outlined with the pen and filled with the brush. A box
// that covers the whole bitmap begins a redraw.
void TCanvas::Box(int x1, int y1, int x2, int y2, bool ellipse)
{
    if (bitmap_->pixels_ == nullptr)
        return;
    if (x2 < x1)
        std::swap(x1, x2);
    if (y2 < y1)
        std::swap(y1, y2);
    if (x1 == x2 || y1 == y2)
        return;
    const int width = bitmap_->width_, height = bitmap_->height_;
    Op op{ellipse ? Op::Kind::Ellipse : Op::Kind::Box, x1, y1, x2, y2, ToPixel(Pen.Color), ToPixel(Brush.Color), {},
          Clamped(x1, y1, x2, y2, width, height), Pen.Width};
    if (!ellipse && x1 <= 0 && y1 <= 0 && x2 >= width && y2 >= height) {
        // What the recording so far would have painted is covered now: it
        // is dropped unpainted, and the bitmap still holds the last redraw
        // painted.
        Redraw& redraw = *redraw_;
        redraw.recorded.clear();
        redraw.recording = true;
    }
    Draw(std::move(op));
}

void TCanvas::MoveTo(int x, int y)
{
    Report("MoveTo(%d, %d)", x, y);
    penX_ = x;
    penY_ = y;
}

void TCanvas::LineTo(int x, int y)
{
    Report("LineTo(%d, %d)", x, y);
    const int x0 = penX_, y0 = penY_;
    penX_ = x;
    penY_ = y;
    if (bitmap_->pixels_ == nullptr || (x == x0 && y == y0))
        return;
    // A wide pen reaches half its width beyond the pixels of the thin line.
    const int width = Pen.Width, reach = width > 1 ? (width + 1) / 2 : 0;
    Draw(Op{Op::Kind::Line, x0, y0, x, y, ToPixel(Pen.Color), 0, {},
            Clamped(std::int64_t(std::min(x0, x)) - reach, std::int64_t(std::min(y0, y)) - reach,
                    std::int64_t(std::max(x0, x)) + 1 + reach, std::int64_t(std::max(y0, y)) + 1 + reach,
                    bitmap_->width_, bitmap_->height_),
            width});
}

// Draws text with the top-left corner of its first cell at (x, y): glyphs in
// the font colour on cells filled with the brush colour, blanks included.
// The glyphs are the shipped face's, one bit per pixel, so that every pixel
// is a colour the program names.
void TCanvas::TextOut(int x, int y, const std::string& text)
{
    if (observer_ != nullptr)
        observer_->Operation("TextOut(" + std::to_string(x) + ", " + std::to_string(y) + ", \"" + text + "\")");
    if (!face_)
        face_ = std::make_unique<equitide::Face>();
    auto cached = std::find_if(texts_.begin(), texts_.end(),
                               [&](const std::shared_ptr<const LaidOut>& entry) { return entry->text == text; });
    if (cached == texts_.end()) {
        // A handful of distinct texts is all a scene draws; past that they are
        // laid out afresh instead of kept.
        constexpr std::size_t kept = 16;
        auto entry = std::make_shared<const LaidOut>(LaidOut{text, face_->Lay(text)});
        if (texts_.size() == kept)
            texts_.erase(texts_.begin());
        texts_.push_back(std::move(entry));
        cached = std::prev(texts_.end());
    }
    const equitide::Face::Text& layout = (*cached)->layout;
    if (bitmap_->pixels_ != nullptr) {
        // The cells, and any glyph reaching out of them.
        std::int64_t left = x, top = y, right = std::int64_t(x) + layout.advance,
                     bottom = std::int64_t(y) + face_->LineHeight();
        for (const equitide::Face::Placed& placed : layout.glyphs) {
            const equitide::Face::Glyph& glyph = *placed.glyph;
            const std::int64_t glyphLeft = std::int64_t(x) + placed.pen + glyph.left;
            const std::int64_t glyphTop = std::int64_t(y) + face_->Baseline() - glyph.top;
            left = std::min(left, glyphLeft);
            top = std::min(top, glyphTop);
            right = std::max(right, glyphLeft + glyph.width);
            bottom = std::max(bottom, glyphTop + glyph.rows);
        }
        Draw(Op{Op::Kind::Text, x, y, 0, 0, ToPixel(Font.Color), ToPixel(Brush.Color), *cached,
                Clamped(left, top, right, bottom, bitmap_->width_, bitmap_->height_), 1});
    }
    penX_ = int(std::clamp<std::int64_t>(std::int64_t(x) + layout.advance, INT_MIN, INT_MAX));
    penY_ = y;
}

int TCanvas::TextWidth(const std::string& text)
{
    if (!face_)
        face_ = std::make_unique<equitide::Face>();
    return face_->Lay(text).advance;
}

int TCanvas::TextHeight(const std::string&)
{
    if (!face_)
        face_ = std::make_unique<equitide::Face>();
    return face_->LineHeight();
}

int TCanvas::TextBaseline()
{
    if (!face_)
        face_ = std::make_unique<equitide::Face>();
    return face_->Baseline();
}

namespace {

// Paints the part of op that lies inside the target's clip.
template <class Op>
void Paint(const Target& target, const Op& op, int baseline, int lineHeight, EllipseRows& rows, int height)
{
    if (Empty(Intersection(op.bounds, target.Clip())))
        return;
    switch (op.kind) {
    case Op::Kind::Box:
    case Op::Kind::Ellipse: {
        const bool ellipse = op.kind == Op::Kind::Ellipse;
        if (op.width == 1) {
            PaintBox(target, op.x1, op.y1, op.x2, op.y2, ellipse, op.pen, op.brush, rows, height);
            break;
        }
        // A wide outline: the whole shape in the pen's colour, then the
        // shape inset by the width less one, outlined and filled as usual.
        const std::int64_t inset = op.width - 1;
        PaintBox(target, op.x1, op.y1, op.x2, op.y2, ellipse, op.pen, op.pen, rows, height);
        if (op.x2 - op.x1 > 2 * inset && op.y2 - op.y1 > 2 * inset)
            PaintBox(target, op.x1 + inset, op.y1 + inset, op.x2 - inset, op.y2 - inset, ellipse, op.pen, op.brush,
                     rows, height);
        break;
    }
    case Op::Kind::Line:
        if (op.width > 1)
            PaintWideLine(target, op.x1, op.y1, op.x2, op.y2, op.width, op.pen);
        else
            LinePixels(op.x1, op.y1, op.x2, op.y2, target.Clip(),
                       [&](std::int64_t x, std::int64_t y) { target.Row(y)[x] = op.pen; });
        break;
    case Op::Kind::Text: {
        const TRect& clip = target.Clip();
        const equitide::Face::Text& layout = op.text->layout;
        const std::int64_t x = op.x1, y = op.y1;
        const std::int64_t top = std::max<std::int64_t>(y, clip.Top);
        const std::int64_t bottom = std::min<std::int64_t>(y + lineHeight, clip.Bottom);
        for (std::int64_t row = top; row < bottom; ++row)
            target.Span(row, x, x + layout.advance - 1, op.brush);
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
                        pixels[left + column] = op.pen;
            }
        }
        break;
    }
    }
}

} // namespace

void TCanvas::Draw(Op&& op)
{
    Redraw& redraw = *redraw_;
    if (redraw.recording) {
        try {
            redraw.recorded.push_back(std::move(op));
        } catch (const std::bad_alloc&) {
            // No room to record: what is recorded is painted, and this and
            // the rest of the redraw are painted at once.
            Settle();
            Forget();
            Draw(std::move(op));
            return;
        }
        if (!unsettled_) {
            unsettled_ = true;
            nextUnsettled_ = Unsettled;
            Unsettled = this;
        }
        return;
    }
    const TRect whole{0, 0, bitmap_->width_, bitmap_->height_};
    Paint(Target(bitmap_->pixels_.get(), bitmap_->width_, whole), op, face_ ? face_->Baseline() : 0,
          face_ ? face_->LineHeight() : 0, redraw.ellipse, bitmap_->height_);
    redraw.valid = false;
    bitmap_->Damaged(std::span<const TRect>(&op.bounds, 1));
}

// Compares the recording with what the bitmap shows, operation by operation
// in order: only the cells that an operation differing between the two
// covers (in either) can change. Those are painted again by every recorded
// operation clipped to them; where that would cost half a whole painting or
// more, or there is nothing to compare with, the whole recording is painted.
void TCanvas::Settle() noexcept
{
    if (!unsettled_)
        return;
    unsettled_ = false;
    for (TCanvas** link = &Unsettled; *link != nullptr; link = &(*link)->nextUnsettled_)
        if (*link == this) {
            *link = nextUnsettled_;
            break;
        }
    nextUnsettled_ = nullptr;

    Redraw& redraw = *redraw_;
    const int width = bitmap_->width_, height = bitmap_->height_;
    const TRect whole{0, 0, width, height};
    const int baseline = face_ ? face_->Baseline() : 0, lineHeight = face_ ? face_->LineHeight() : 0;
    bool partial = false;
    if (redraw.valid) {
        try {
            redraw.SizeCells(width, height);
            const std::size_t n = std::max(redraw.recorded.size(), redraw.shown.size());
            for (std::size_t i = 0; i < n; ++i) {
                const bool inRecorded = i < redraw.recorded.size(), inShown = i < redraw.shown.size();
                if (inRecorded && inShown && redraw.recorded[i] == redraw.shown[i])
                    continue;
                if (inRecorded)
                    redraw.Cover(redraw.recorded[i]);
                if (inShown)
                    redraw.Cover(redraw.shown[i]);
            }
            redraw.CollectDamage(width, height);
            std::int64_t area = 0;
            for (const TRect& r : redraw.damage)
                area += std::int64_t(r.Right - r.Left) * (r.Bottom - r.Top);
            // Each rectangle costs about as much as painting PerRectangle
            // more pixels: every operation is clipped to it, and the
            // platform copies it on its own.
            constexpr std::int64_t PerRectangle = 4096;
            partial = 2 * (area + std::int64_t(redraw.damage.size()) * PerRectangle) < std::int64_t(width) * height;
        } catch (const std::bad_alloc&) {
            redraw.ClearCells();
            redraw.damage.clear();
            partial = false;
        }
    }
    std::span<const TRect> damage(&whole, 1);
    if (partial) {
        for (const TRect& r : redraw.damage) {
            const Target target(bitmap_->pixels_.get(), width, r);
            for (const Op& op : redraw.recorded)
                Paint(target, op, baseline, lineHeight, redraw.ellipse, height);
        }
        damage = redraw.damage;
    } else {
        const Target target(bitmap_->pixels_.get(), width, whole);
        for (const Op& op : redraw.recorded)
            Paint(target, op, baseline, lineHeight, redraw.ellipse, height);
    }
    try {
        redraw.shown = redraw.recorded;
        redraw.valid = true;
    } catch (const std::bad_alloc&) {
        redraw.shown.clear();
        redraw.valid = false;
    }
    if (!damage.empty()) {
        // The listener asks its platform to repaint; should that fail for
        // want of memory, it is asked once more for the whole bitmap.
        try {
            bitmap_->Damaged(damage);
        } catch (...) {
            try {
                bitmap_->Damaged(std::span<const TRect>(&whole, 1));
            } catch (...) {
            }
        }
    }
}

void TCanvas::Forget() noexcept
{
    Redraw& redraw = *redraw_;
    redraw.recording = false;
    redraw.recorded.clear();
    redraw.valid = false;
    redraw.shown.clear();
}

void TCanvas::SettleAll() noexcept
{
    while (Unsettled != nullptr)
        Unsettled->Settle();
}

TBitmap::TBitmap() : canvas_(std::make_unique<TCanvas>(this)) {}

TBitmap::~TBitmap() = default;

int TBitmap::GetWidth() const { return width_; }
int TBitmap::GetHeight() const { return height_; }

void TBitmap::SetWidth(int width) { Resize(width, height_); }
void TBitmap::SetHeight(int height) { Resize(width_, height); }

namespace {

// The widest row a bitmap may have: one whose bits a platform that counts
// them in an int, as Qt does, can still wrap and show.
constexpr std::int64_t MaxRowPixels = (std::int64_t(INT_MAX) - 31) / 32;

// Uninitialised pixels for a width x height bitmap, both sides positive.
// Throws EOutOfResources when they cannot be had.
std::unique_ptr<std::uint32_t[]> AllocatePixels(int width, int height)
{
    // Both sides are below 2^31, so their product cannot overflow 64 bits;
    // the bytes must also fit in what one allocation can ask for.
    const std::uint64_t count = std::uint64_t(width) * std::uint64_t(height);
    if (width <= MaxRowPixels && count <= std::uint64_t(PTRDIFF_MAX) / sizeof(std::uint32_t)) {
        try {
            return std::unique_ptr<std::uint32_t[]>(new std::uint32_t[std::size_t(count)]);
        } catch (const std::bad_alloc&) {
        }
    }
    throw EOutOfResources(width, height);
}

} // namespace

EOutOfResources::EOutOfResources(int width, int height)
    : std::runtime_error("Not enough memory for a bitmap of " + std::to_string(width) + " x " + std::to_string(height)
                         + " pixels"),
      width_(width), height_(height)
{
}

// Keeps what the old pixels and the new size have in common and makes the
// rest white; setting the size it already has does nothing. When the pixels
// cannot be had, the bitmap stays as it was.
void TBitmap::Resize(int width, int height)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == width_ && height == height_)
        return;
    Reshape(width, height, holdsPixels_);
}

void TBitmap::SetHoldsPixels(bool holds)
{
    if (holds != holdsPixels_)
        Reshape(width_, height_, holds);
}

// Gives the bitmap its size and, if it holds pixels, pixels for it: the old
// ones where both have them, white elsewhere.
void TBitmap::Reshape(int width, int height, bool holdsPixels)
{
    Settle();
    std::unique_ptr<std::uint32_t[]> next;
    if (holdsPixels && width > 0 && height > 0) {
        next = AllocatePixels(width, height);
        constexpr std::uint32_t white = 0xFFFFFFFF;
        const int keptRows = pixels_ ? std::min(height, height_) : 0;
        const int keptColumns = pixels_ ? std::min(width, width_) : 0;
        for (int y = 0; y < keptRows; ++y) {
            std::uint32_t* const row = next.get() + std::ptrdiff_t(y) * width;
            std::copy_n(pixels_.get() + std::ptrdiff_t(y) * width_, keptColumns, row);
            FillPixels(row + keptColumns, std::size_t(width - keptColumns), white);
        }
        FillPixels(next.get() + std::ptrdiff_t(keptRows) * width, std::size_t(height - keptRows) * std::size_t(width),
                   white);
    }
    const TRect both{0, 0, std::max(width, width_), std::max(height, height_)};
    pixels_ = std::move(next);
    width_ = width;
    height_ = height;
    holdsPixels_ = holdsPixels;
    canvas_->Forget();
    Damaged(std::span<const TRect>(&both, 1));
}

void TBitmap::Written()
{
    Settle();
    canvas_->Forget();
}

void TBitmap::Changed()
{
    Written();
    const TRect whole{0, 0, width_, height_};
    Damaged(std::span<const TRect>(&whole, 1));
}

void TBitmap::Damaged(std::span<const TRect> damage)
{
    if (listener_ != nullptr)
        listener_->BitmapChanged(damage);
}

TBitmap* TPicture::GetBitmap() const
{
    if (!bitmap_) {
        bitmap_ = std::make_unique<TBitmap>();
        bitmap_->SetListener(listener_);
    }
    return bitmap_.get();
}

void TPicture::SetListener(TBitmapListener* listener)
{
    listener_ = listener;
    if (bitmap_)
        bitmap_->SetListener(listener);
}
