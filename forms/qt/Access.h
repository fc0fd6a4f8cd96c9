// Qt's side of the forms library as tests and benchmarks reach it (private to
// the Qt platform): the widget under a control, to show it and deliver
// events to it, and a bitmap's pixels as a QImage over the same memory.
#pragma once

#include "ControlWidget.h"
#include "PixelImage.h"

#include <QImage>
#include <QWidget>

namespace equitide::forms {

inline QWidget* WidgetOf(const TControl& control) { return &control.Surface(); }

// Writing through the image writes the bitmap's pixels while no other
// QImage shares it (Qt would copy first); valid until the next resize.
inline QImage ImageOf(TBitmap& bitmap)
{
    std::uint32_t* pixels = bitmap.Pixels();
    if (pixels == nullptr)
        return QImage();
    const int width = bitmap.Width;
    return QImage(reinterpret_cast<uchar*>(pixels), width, bitmap.Height, qsizetype(width) * qsizetype(sizeof *pixels),
                  QImage::Format_RGB32);
}

inline QImage ImageOf(const TBitmap& bitmap) { return PixelImage(bitmap); }

} // namespace equitide::forms
