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
// processor has.
void FillPixels(std::uint32_t* first, std::size_t count, std::uint32_t pixel)
{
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

void TFont::SetColor(TColor color)
{
    color_ = color;
    canvas_->ReportColor("Font.Color", color);
}

struct TCanvas::LaidOut {
    std::string text;
    equitide::Face::Text layout;
};

TCanvas::TCanvas(TBitmap* bitmap) : bitmap_(bitmap) {}

TCanvas::~TCanvas() = default;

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

namespace {

// Rows of a bitmap, for painting spans into without a call per pixel.
class Rows {
public:
    explicit Rows(TBitmap& bitmap) : bitmap_(bitmap), width_(bitmap.Width), height_(bitmap.Height) {}
    int Height() const { return height_; }

    // Paints columns from..to (inclusive) of row y, whatever part of them
    // lies inside the bitmap; the caller has clipped y.
    void Span(int y, std::int64_t from, std::int64_t to, std::uint32_t pixel) const
    {
        from = std::max<std::int64_t>(from, 0);
        to = std::min<std::int64_t>(to, width_ - 1);
        if (from > to)
            return;
        FillPixels(bitmap_.Row(y) + from, std::size_t(to - from + 1), pixel);
    }

private:
    TBitmap& bitmap_;
    int width_, height_;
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

} // namespace

// Outlines with the pen and fills with the brush the box of columns x1 to
// x2 - 1 and rows y1 to y2 - 1, or the ellipse inscribed in it. The canvas
// paints these spans itself, row by row and clipped to the bitmap first, so
// that the pixels are exactly its own and a full-picture box costs one fill.
void TCanvas::Box(int x1, int y1, int x2, int y2, bool ellipse)
{
    if (bitmap_->Pixels() == nullptr)
        return;
    if (x2 < x1)
        std::swap(x1, x2);
    if (y2 < y1)
        std::swap(y1, y2);
    if (x1 == x2 || y1 == y2)
        return;
    const std::uint32_t pen = ToPixel(Pen.Color);
    const std::uint32_t brush = ToPixel(Brush.Color);
    const Rows rows(*bitmap_);
    const int first = std::max(y1, 0);
    const int last = std::min(y2 - 1, rows.Height() - 1);
    const std::int64_t left = x1, right = std::int64_t(x2) - 1;
    if (!ellipse) {
        for (int y = first; y <= last; ++y) {
            if (y == y1 || y == y2 - 1) {
                rows.Span(y, left, right, pen);
            } else {
                rows.Span(y, left, left, pen);
                rows.Span(y, left + 1, right - 1, brush);
                rows.Span(y, right, right, pen);
            }
        }
    } else {
        const InscribedEllipse shape(x1, y1, x2, y2);
        InscribedEllipse::Chord above = shape.At(std::int64_t(first) - 1);
        InscribedEllipse::Chord chord = shape.At(first);
        for (int y = first; y <= last; ++y) {
            const InscribedEllipse::Chord below = shape.At(std::int64_t(y) + 1);
            if (y == y1 || y == y2 - 1) {
                rows.Span(y, chord.left, chord.right, pen);
            } else {
                // The outline runs on along the row as far as the narrower
                // neighbouring row begins, so that it has no gaps where it is flat.
                const std::int64_t leftEnd = std::max(chord.left, std::max(above.left, below.left) - 1);
                const std::int64_t rightStart = std::min(chord.right, std::min(above.right, below.right) + 1);
                rows.Span(y, chord.left, leftEnd, pen);
                rows.Span(y, leftEnd + 1, rightStart - 1, brush);
                rows.Span(y, std::max(rightStart, leftEnd + 1), chord.right, pen);
            }
            above = chord;
            chord = below;
        }
    }
    bitmap_->Changed();
}

void TCanvas::MoveTo(int x, int y)
{
    Report("MoveTo(%d, %d)", x, y);
    penX_ = x;
    penY_ = y;
}

// A line from the current point to (x, y) without its end pixel. Qt's aliased
// lines drop the start pixel on lines drawn leftward or upward and paint a
// pixel for a zero-length line, so the canvas steps the pixels itself.
//
// Pixel i along the major axis sits at minor offset round(i * minor / major),
// halves rounded away from the start. The closed form lets clipping come
// first: only the steps whose major coordinate lies inside the bitmap are
// visited, however far outside the line's ends are.
void TCanvas::LineTo(int x, int y)
{
    Report("LineTo(%d, %d)", x, y);
    const std::int64_t x0 = penX_;
    const std::int64_t y0 = penY_;
    penX_ = x;
    penY_ = y;

    std::uint32_t* const pixels = bitmap_->Pixels();
    if (pixels == nullptr)
        return;
    const std::int64_t width = bitmap_->Width;
    const std::int64_t height = bitmap_->Height;
    const std::int64_t dx = std::int64_t(x) - x0;
    const std::int64_t dy = std::int64_t(y) - y0;
    const bool xMajor = std::llabs(dx) >= std::llabs(dy);
    const std::int64_t major = xMajor ? std::llabs(dx) : std::llabs(dy);
    if (major == 0)
        return;
    const std::int64_t minor = xMajor ? std::llabs(dy) : std::llabs(dx);
    const std::int64_t majorStart = xMajor ? x0 : y0;
    const std::int64_t minorStart = xMajor ? y0 : x0;
    const std::int64_t majorStep = (xMajor ? dx : dy) < 0 ? -1 : 1;
    const std::int64_t minorStep = (xMajor ? dy : dx) < 0 ? -1 : 1;
    const std::int64_t majorLimit = xMajor ? width : height;
    const std::int64_t minorLimit = xMajor ? height : width;

    // Steps i in [first, last] keep the major coordinate inside [0, majorLimit).
    std::int64_t first = 0;
    std::int64_t last = major - 1;
    if (majorStep > 0) {
        first = std::max(first, -majorStart);
        last = std::min(last, majorLimit - 1 - majorStart);
    } else {
        first = std::max(first, majorStart - (majorLimit - 1));
        last = std::min(last, majorStart);
    }

    const std::uint32_t pixel = ToPixel(Pen.Color);
    for (std::int64_t i = first; i <= last; ++i) {
        const std::int64_t m = minorStart + minorStep * ((2 * i * minor + major) / (2 * major));
        if (m < 0 || m >= minorLimit)
            continue;
        const std::int64_t a = majorStart + majorStep * i;
        const std::int64_t px = xMajor ? a : m;
        const std::int64_t py = xMajor ? m : a;
        pixels[py * width + px] = pixel;
    }
    bitmap_->Changed();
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
    auto cached = std::find_if(texts_.begin(), texts_.end(), [&](const LaidOut& entry) { return entry.text == text; });
    if (cached == texts_.end()) {
        // A handful of distinct texts is all a scene draws; past that they are
        // laid out afresh instead of kept.
        constexpr std::size_t kept = 16;
        LaidOut entry{text, face_->Lay(text)};
        if (texts_.size() == kept)
            texts_.erase(texts_.begin());
        texts_.push_back(std::move(entry));
        cached = std::prev(texts_.end());
    }
    const equitide::Face::Text& layout = cached->layout;
    if (bitmap_->Pixels() != nullptr) {
        const Rows rows(*bitmap_);
        const std::uint32_t cell = ToPixel(Brush.Color);
        const std::int64_t top = std::max(y, 0);
        const std::int64_t bottom = std::min<std::int64_t>(std::int64_t(y) + face_->LineHeight(), rows.Height());
        for (std::int64_t row = top; row < bottom; ++row)
            rows.Span(int(row), x, std::int64_t(x) + layout.advance - 1, cell);
        const std::uint32_t ink = ToPixel(Font.Color);
        const std::int64_t width = bitmap_->Width;
        for (const equitide::Face::Placed& placed : layout.glyphs) {
            const equitide::Face::Glyph& glyph = *placed.glyph;
            const std::int64_t left = std::int64_t(x) + placed.pen + glyph.left;
            const std::int64_t first = std::int64_t(y) + face_->Baseline() - glyph.top;
            const int fromColumn = int(std::clamp<std::int64_t>(-left, 0, glyph.width));
            const int toColumn = int(std::clamp<std::int64_t>(width - left, 0, glyph.width));
            const int fromRow = int(std::clamp<std::int64_t>(-first, 0, glyph.rows));
            const int toRow = int(std::clamp<std::int64_t>(rows.Height() - first, 0, glyph.rows));
            for (int row = fromRow; row < toRow; ++row) {
                std::uint32_t* const pixels = bitmap_->Row(int(first + row));
                for (int column = fromColumn; column < toColumn; ++column)
                    if (glyph.At(column, row))
                        pixels[left + column] = ink;
            }
        }
        bitmap_->Changed();
    }
    penX_ = int(std::clamp<std::int64_t>(std::int64_t(x) + layout.advance, INT_MIN, INT_MAX));
    penY_ = y;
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
    throw EOutOfResources("Not enough memory for a bitmap of " + std::to_string(width) + " x "
                          + std::to_string(height) + " pixels");
}

} // namespace

// Keeps what the old pixels and the new size have in common and makes the
// rest white; setting the size it already has does nothing. When the pixels
// cannot be had, the bitmap stays as it was.
void TBitmap::Resize(int width, int height)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == width_ && height == height_)
        return;
    std::unique_ptr<std::uint32_t[]> next;
    if (width > 0 && height > 0) {
        next = AllocatePixels(width, height);
        constexpr std::uint32_t white = 0xFFFFFFFF;
        const int keptRows = pixels_ ? std::min(height, height_) : 0;
        const int keptColumns = pixels_ ? std::min(width, width_) : 0;
        for (int y = 0; y < keptRows; ++y) {
            std::uint32_t* const row = next.get() + std::ptrdiff_t(y) * width;
            std::copy_n(Row(y), keptColumns, row);
            FillPixels(row + keptColumns, std::size_t(width - keptColumns), white);
        }
        FillPixels(next.get() + std::ptrdiff_t(keptRows) * width, std::size_t(height - keptRows) * std::size_t(width),
                   white);
    }
    pixels_ = std::move(next);
    width_ = width;
    height_ = height;
    Changed();
}

void TBitmap::Changed()
{
    if (listener_ != nullptr)
        listener_->BitmapChanged();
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
