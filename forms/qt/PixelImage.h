// The bitmap's pixels as Qt sees them (private to the forms library).
#pragma once

#include "forms/Graphics.h"

#include <QImage>

namespace equitide::forms {

// A read-only QImage over the bitmap's own pixels, no copy made; a null
// QImage when the bitmap has none. Valid until the bitmap is next resized.
inline QImage PixelImage(const TBitmap& bitmap)
{
    const std::uint32_t* pixels = bitmap.Pixels();
    if (pixels == nullptr)
        return QImage();
    const int width = bitmap.Width;
    return QImage(reinterpret_cast<const uchar*>(pixels), width, bitmap.Height,
                  qsizetype(width) * qsizetype(sizeof *pixels), QImage::Format_RGB32);
}

} // namespace equitide::forms
