// What the Qt platform adds to the forms library: Qt's view of a bitmap.
#include "forms/Graphics.h"
#include "qt/Access.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

using equitide::forms::ImageOf;

TEST(QtPlatform, QtsViewOfABitmapSharesItsMemory)
{
    TBitmap bitmap;
    bitmap.Width = 7; // a row of 28 bytes, which Qt's own images would pad
    bitmap.Height = 3;
    bitmap.Canvas->Pen.Color = static_cast<TColor>(0x00336699); // $00BBGGRR
    bitmap.Canvas->MoveTo(2, 1);
    bitmap.Canvas->LineTo(4, 1);

    // The view shares the memory both ways: what the canvas drew shows
    // through it, and what is set through it lands in the bitmap.
    QImage image = ImageOf(bitmap);
    EXPECT_EQ(image.constBits(), reinterpret_cast<const uchar*>(bitmap.Pixels()));
    EXPECT_EQ(image.bytesPerLine(), 28);
    EXPECT_EQ(image.pixel(3, 1), 0xFF996633u);
    image.setPixel(6, 2, 0x123456);
    EXPECT_EQ(bitmap.Row(2)[6], 0xFF123456u);

    // After a resize the view follows the pixels to where they are now.
    bitmap.Width = 9;
    EXPECT_EQ(ImageOf(bitmap).constBits(), reinterpret_cast<const uchar*>(bitmap.Pixels()));
    EXPECT_EQ(ImageOf(bitmap).size(), QSize(9, 3));
    EXPECT_EQ(ImageOf(bitmap).pixel(6, 2), 0xFF123456u);

    bitmap.Width = 0;
    EXPECT_TRUE(ImageOf(bitmap).isNull());
}

} // namespace
