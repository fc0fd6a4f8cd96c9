#include "private/Damage.h"

#include <algorithm>
#include <bit>
#include <new>

namespace equitide::forms {

void Damage::Size(int width, int height)
{
    if (width == width_ && height == height_)
        return;
    const std::size_t columns = (std::size_t(width) + CellWidth - 1) / CellWidth;
    const std::size_t bands = (std::size_t(height) + BandHeight - 1) / BandHeight;
    const std::size_t perBand = (columns + 63) / 64;
    width_ = height_ = 0;
    words_ = 0;
    any_ = false;
    try {
        cells_.assign(perBand * bands, 0);
        bandMarked_.assign(bands, 0);
    } catch (const std::bad_alloc&) {
        cells_.clear();
        bandMarked_.clear();
        throw;
    }
    words_ = perBand;
    width_ = width;
    height_ = height;
}

void Damage::Mark(const TRect& r)
{
    const int left = std::max(r.Left, 0), top = std::max(r.Top, 0);
    const int right = std::min(r.Right, width_), bottom = std::min(r.Bottom, height_);
    if (left >= right || top >= bottom)
        return;
    // The cells of columns first to last in each band, a word's bits at a time.
    const std::size_t first = std::size_t(left / CellWidth), last = std::size_t((right - 1) / CellWidth);
    for (int band = top / BandHeight; band <= (bottom - 1) / BandHeight; ++band) {
        std::uint64_t* const row = &cells_[std::size_t(band) * words_];
        for (std::size_t word = first / 64; word <= last / 64; ++word) {
            const std::size_t from = word == first / 64 ? first % 64 : 0;
            const std::size_t to = word == last / 64 ? last % 64 : 63;
            row[word] |= (~std::uint64_t{0} >> (63 - to)) & (~std::uint64_t{0} << from);
        }
        bandMarked_[std::size_t(band)] = 1;
    }
    any_ = true;
}

std::span<const TRect> Damage::Collect() noexcept
{
    whole_ = TRect{0, 0, width_, height_};
    if (!any_)
        return {};
    rects_.clear();
    open_.clear();
    bool failed = false;
    for (std::size_t band = 0; band < bandMarked_.size(); ++band) {
        if (!bandMarked_[band]) {
            open_.clear();
            continue;
        }
        bandMarked_[band] = 0;
        std::uint64_t* const row = &cells_[band * words_];
        if (failed) {
            std::fill_n(row, words_, std::uint64_t{0});
            continue;
        }
        const int top = int(band) * BandHeight, bottom = std::min(top + BandHeight, height_);
        opened_.clear();
        std::size_t runStart = 0, runEnd = 0;
        bool inRun = false;
        // A rectangle for the run, or the one above it made longer.
        const auto emit = [&] {
            const int left = int(runStart) * CellWidth, right = std::min(int(runEnd) * CellWidth, width_);
            for (const std::size_t i : open_)
                if (rects_[i].Left == left && rects_[i].Right == right) {
                    rects_[i].Bottom = bottom;
                    opened_.push_back(i);
                    return;
                }
            rects_.push_back(TRect{left, top, right, bottom});
            opened_.push_back(rects_.size() - 1);
        };
        try {
            for (std::size_t w = 0; w < words_; ++w) {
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
        } catch (const std::bad_alloc&) {
            // No room for the rectangles: the rest of the marks are cleared
            // and the whole bitmap is given.
            failed = true;
            std::fill_n(row, words_, std::uint64_t{0});
        }
        open_.swap(opened_);
    }
    any_ = false;
    if (failed)
        return {&whole_, 1};
    std::int64_t area = 0;
    for (const TRect& r : rects_)
        area += std::int64_t(r.Right - r.Left) * (r.Bottom - r.Top);
    if (2 * (area + std::int64_t(rects_.size()) * PerRectangle) >= std::int64_t(width_) * height_)
        return {&whole_, 1};
    return rects_;
}

void Damage::Clear() noexcept
{
    std::fill(cells_.begin(), cells_.end(), std::uint64_t{0});
    std::fill(bandMarked_.begin(), bandMarked_.end(), std::uint8_t{0});
    any_ = false;
}

} // namespace equitide::forms
