// The canvas: the drawing verbs, each clipped to the bitmap and turned into
// one operation, and the record-and-settle of a redraw. The pixels are the
// raster's (private/Raster.h); what a redraw repaints is the damage's rule
// (private/Damage.h).
#include "forms/Graphics.h"

#include "private/Damage.h"
#include "private/Face.h"
#include "private/Raster.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <new>

using equitide::forms::Above;
using equitide::forms::BoxRows;
using equitide::forms::Clamped;
using equitide::forms::Damage;
using equitide::forms::EllipseRows;
using equitide::forms::Empty;
using equitide::forms::Intersection;
using equitide::forms::Target;
using equitide::forms::ToPixel;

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

// Calls unpaired(op) for every operation of before and of after that a
// pairing of equal operations in the same order leaves unpaired.
//
// Why comparing so is enough: a pixel ends as the last operation that covers
// it paints it. When every operation that covers a pixel, in either list, is
// paired, the operations covering it are the same in both lists and in the
// same order, so the pixel ends the same. Only the pixels that unpaired
// operations cover can change, whatever the pairing, as long as it keeps
// the order; the more it pairs, the fewer.
//
// The pairing: the common beginning and end of the lists, and between them,
// where one middle is longer than the other by at most MostShift, the most
// pairs among those that shift an operation by at most one place more than
// the difference in length does (a table of 2 (difference + 1) + 1 entries
// an operation). So an operation more or less, such as a line to the pen's own
// point that records nothing, leaves every other operation that is the same
// paired. Middles of the same length, the common case of a redraw that moves
// its figures, pair the operations at the same places where equal (the
// table would cost several times that pass), as do middles too different in
// length and a table that finds no memory.
template <class T, class Unpaired>
void CompareInOrder(const std::vector<T>& before, const std::vector<T>& after, std::vector<int>& table,
                    Unpaired&& unpaired)
{
    constexpr std::ptrdiff_t MostShift = 8;
    std::size_t head = 0;
    while (head < before.size() && head < after.size() && before[head] == after[head])
        ++head;
    std::size_t tail = 0;
    while (tail < before.size() - head && tail < after.size() - head
           && before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    const T* const a = before.data() + head;
    const T* const b = after.data() + head;
    const std::ptrdiff_t n = std::ptrdiff_t(before.size() - head - tail), m = std::ptrdiff_t(after.size() - head - tail);
    const std::ptrdiff_t shift = std::abs(n - m), band = shift + 1, width = 2 * band + 1;

    bool banded = shift > 0 && shift <= MostShift;
    if (banded) {
        try {
            table.resize(std::size_t((n + 1) * width));
        } catch (const std::bad_alloc&) {
            banded = false;
        }
    }
    if (!banded) {
        for (std::ptrdiff_t i = 0; i < std::max(n, m); ++i) {
            if (i < n && i < m && a[i] == b[i])
                continue;
            if (i < n)
                unpaired(a[i]);
            if (i < m)
                unpaired(b[i]);
        }
        return;
    }
    // at(i, c): the most pairs between a[0, i) and b[0, j), j = i + c - band,
    // or -1 where j lies outside b.
    const auto at = [&](std::ptrdiff_t i, std::ptrdiff_t c) -> int& { return table[std::size_t(i * width + c)]; };
    for (std::ptrdiff_t i = 0; i <= n; ++i)
        for (std::ptrdiff_t c = 0; c < width; ++c) {
            const std::ptrdiff_t j = i + c - band;
            if (j < 0 || j > m) {
                at(i, c) = -1;
                continue;
            }
            if (i == 0 || j == 0) {
                at(i, c) = 0;
                continue;
            }
            int best = c + 1 < width ? at(i - 1, c + 1) : -1; // a[i - 1] unpaired
            if (c > 0)
                best = std::max(best, at(i, c - 1)); // b[j - 1] unpaired
            if (a[i - 1] == b[j - 1])
                best = std::max(best, at(i - 1, c) + 1);
            at(i, c) = best;
        }
    // Back from the end, along the steps that gave each entry.
    std::ptrdiff_t i = n, j = m, c = m - n + band;
    while (i > 0 || j > 0) {
        if (i > 0 && j > 0 && a[i - 1] == b[j - 1] && at(i, c) == at(i - 1, c) + 1) {
            --i;
            --j;
        } else if (i > 0 && c + 1 < width && at(i - 1, c + 1) == at(i, c)) {
            unpaired(a[--i]);
            ++c;
        } else {
            unpaired(b[--j]);
            --c;
        }
    }
}

} // namespace

// Where a redraw stands: the operations being recorded, those whose pixels
// the bitmap holds, and the cells that the comparison of the two marks for
// painting again. Kept from one redraw to the next, so that a redraw
// allocates nothing once the sizes are reached.
struct TCanvas::Redraw {
    // Whether the operations since the last whole-bitmap box are recorded.
    bool recording = false;
    std::vector<Op> recorded;
    // Whether the bitmap's pixels are exactly what shown paints.
    bool valid = false;
    std::vector<Op> shown;

    Damage damage;
    std::vector<int> pairing;
    EllipseRows ellipse;

    // The cells that op paints.
    void Cover(const Op& op)
    {
        if (op.kind == Op::Kind::Line && op.width == 1)
            equitide::forms::LinePixels(op.x1, op.y1, op.x2, op.y2, op.bounds,
                                        [this](std::int64_t x, std::int64_t y) { damage.Mark(x, y); });
        else
            damage.Mark(op.bounds);
    }

    // What painting recorded over shown must paint again: the rectangles
    // that the damage gives for the cells the unpaired operations cover, or
    // whole when there is no memory for the cells.
    std::span<const TRect> Differences(std::span<const TRect> whole) noexcept
    {
        try {
            damage.Size(whole[0].Right, whole[0].Bottom);
        } catch (const std::bad_alloc&) {
            return whole;
        }
        CompareInOrder(shown, recorded, pairing, [this](const Op& op) { Cover(op); });
        return damage.Collect();
    }

    // The bitmap now shows recorded.
    void Keep() noexcept
    {
        try {
            shown = recorded;
            valid = true;
        } catch (const std::bad_alloc&) {
            shown.clear();
            valid = false;
        }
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

// Paints the part of op that lies inside the target's clip. When next, the
// operation painted after it with the same clip, is a box or an ellipse, the
// pixels it covers whole are left to it: a background is not filled beneath
// a filled figure, nor a wide outline's inside beneath the inset shape.
template <class Op>
void Paint(const Target& target, const Op& op, const Op* next, int baseline, int lineHeight, EllipseRows& rows,
           int height)
{
    using namespace equitide::forms;
    if (Empty(Intersection(op.bounds, target.Clip())))
        return;
    const auto isBox = [](const Op& o) { return o.kind == Op::Kind::Box || o.kind == Op::Kind::Ellipse; };
    switch (op.kind) {
    case Op::Kind::Box:
    case Op::Kind::Ellipse: {
        const bool ellipse = op.kind == Op::Kind::Ellipse;
        const BoxRows shape(op.x1, op.y1, op.x2, op.y2, ellipse, rows, height);
        // A wide outline: the whole shape in the pen's colour, then the
        // shape inset by the width less one, outlined and filled as usual.
        const std::int64_t inset = op.width - 1;
        const bool inner = op.width > 1 && op.x2 - op.x1 > 2 * inset && op.y2 - op.y1 > 2 * inset;
        if (inner) {
            const BoxRows inside(op.x1 + inset, op.y1 + inset, op.x2 - inset, op.y2 - inset, ellipse, rows, height);
            PaintBox(target, shape, op.pen, op.pen, Above(inside));
            // Each shape whose rows are asked for keeps its chords while no
            // more than two are (see EllipseRows): the whole shape's are no
            // longer needed once the next one's are.
            if (next != nullptr && isBox(*next)) {
                const BoxRows above(next->x1, next->y1, next->x2, next->y2, next->kind == Op::Kind::Ellipse, rows,
                                    height);
                PaintBox(target, inside, op.pen, op.brush, Above(above));
            } else {
                PaintBox(target, inside, op.pen, op.brush);
            }
            break;
        }
        const std::uint32_t fill = op.width > 1 ? op.pen : op.brush;
        if (next != nullptr && isBox(*next)) {
            const BoxRows above(next->x1, next->y1, next->x2, next->y2, next->kind == Op::Kind::Ellipse, rows, height);
            PaintBox(target, shape, op.pen, fill, Above(above));
        } else {
            PaintBox(target, shape, op.pen, fill);
        }
        break;
    }
    case Op::Kind::Line:
        if (op.width > 1)
            PaintWideLine(target, op.x1, op.y1, op.x2, op.y2, op.width, op.pen);
        else
            PaintLine(target, op.x1, op.y1, op.x2, op.y2, op.pen);
        break;
    case Op::Kind::Text:
        PaintText(target, op.x1, op.y1, op.text->layout, baseline, lineHeight, op.pen, op.brush);
        break;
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
    Paint(Target(bitmap_->pixels_.get(), bitmap_->width_, whole), op, static_cast<const Op*>(nullptr),
          face_ ? face_->Baseline() : 0, face_ ? face_->LineHeight() : 0, redraw.ellipse, bitmap_->height_);
    redraw.valid = false;
    bitmap_->Damaged(std::span<const TRect>(&op.bounds, 1));
}

// Paints what the recording owes the bitmap: where the bitmap shows the last
// redraw, only what the comparison of the two gives (see Differences), else
// everything; each such rectangle by every recorded operation clipped to it.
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
    std::span<const TRect> damage(&whole, 1);
    if (redraw.valid)
        damage = redraw.Differences(damage);
    for (const TRect& r : damage) {
        const Target target(bitmap_->pixels_.get(), width, r);
        const std::vector<Op>& ops = redraw.recorded;
        for (std::size_t i = 0; i < ops.size(); ++i)
            Paint(target, ops[i], i + 1 < ops.size() ? &ops[i + 1] : nullptr, baseline, lineHeight, redraw.ellipse,
                  height);
    }
    redraw.Keep();
    if (damage.empty())
        return;
    // The listener asks its platform to repaint; should that fail for want
    // of memory, it is asked once more for the whole bitmap.
    for (const std::span<const TRect> asked : {damage, std::span<const TRect>(&whole, 1)}) {
        try {
            bitmap_->Damaged(asked);
            return;
        } catch (...) {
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
