// The bitmap: its size, its pixels (or none, for a drawing's trace), and the
// reports of what changed in them. Its canvas draws into the pixels.
#include "forms/Graphics.h"

#include "private/Raster.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <new>

using equitide::forms::FillPixels;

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
