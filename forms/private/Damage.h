// The damage of a bitmap (private to the forms library): which of its pixels
// must be shown again, kept as cells and handed out as rectangles. This is
// the library's one rectangle policy. The canvas marks the pixels that a
// redraw's differing operations cover and paints and reports what Collect
// gives; a platform that gathers the rectangles of several redraws before
// it shows them (the page, which shows once a frame) marks those rectangles
// in its own Damage and shows what Collect gives.
//
// The bitmap is cut into cells of CellWidth x BandHeight pixels, a row of
// cells being a band. Collect turns the marked cells into rectangles: in each
// band the runs of marked cells, runs fewer than Join cells apart taken as
// one; a run exactly as wide as a rectangle that ends on the band's top
// extends that rectangle down instead. Each rectangle costs about as much as
// PerRectangle pixels more (every operation is clipped to it, and the
// platform puts it on the screen on its own), so when the rectangles'
// pixels and costs add up to half the bitmap's pixels or more, Collect gives
// the whole bitmap as one rectangle instead. That also bounds how many
// rectangles Collect gives, with no cap of their own: fewer than width x
// height / (2 PerRectangle), at most 58 on 800 x 600.
#pragma once

#include "forms/Graphics.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace equitide::forms {

class Damage {
public:
    static constexpr int CellWidth = 8;
    static constexpr int BandHeight = 32;
    static constexpr std::size_t Join = 3;
    static constexpr std::int64_t PerRectangle = 4096;

    // Sizes the cells for a width x height bitmap (sides not negative). The
    // same size keeps the marks, a new one drops them. Throws std::bad_alloc,
    // leaving a 0 x 0 bitmap's cells, none marked.
    void Size(int width, int height);
    int Width() const { return width_; }
    int Height() const { return height_; }

    // Whether any cell is marked.
    bool Any() const { return any_; }

    // Marks the cell of pixel (x, y), which lies inside the bitmap.
    void Mark(std::int64_t x, std::int64_t y)
    {
        const std::size_t column = std::size_t(x / CellWidth), band = std::size_t(y / BandHeight);
        cells_[band * words_ + column / 64] |= std::uint64_t{1} << (column % 64);
        bandMarked_[band] = 1;
        any_ = true;
    }

    // Marks every cell that r reaches inside the bitmap.
    void Mark(const TRect& r);

    // The rectangles to show again, and the marks cleared: none when no cell
    // is marked, the whole bitmap when the rule above says so or when there
    // is no memory for the rectangles. Valid until the next call.
    std::span<const TRect> Collect() noexcept;

    // Clears the marks.
    void Clear() noexcept;

private:
    int width_ = 0;
    int height_ = 0;
    bool any_ = false;
    // A bit for each cell, words_ words a band, and whether a band has any.
    std::size_t words_ = 0;
    std::vector<std::uint64_t> cells_;
    std::vector<std::uint8_t> bandMarked_;
    // What Collect gives, and the rectangles ending on the top of the band
    // being collected and on the next one's.
    std::vector<TRect> rects_;
    std::vector<std::size_t> open_, opened_;
    TRect whole_;
};

} // namespace equitide::forms
