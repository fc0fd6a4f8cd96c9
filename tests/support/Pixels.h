// Pictures as the tests read them, with no toolkit: a bitmap's pixels, and
// a PNG file's, as 0xRRGGBB.
#pragma once

#include "forms/Graphics.h"

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

using Rgb = std::uint32_t;

struct Rect {
    int x, y, width, height;
};

// A bitmap on the headless platform, whose pixel word is 0xFFRRGGBB.
struct BitmapPixels {
    const TBitmap& bitmap;
    int Width() const { return bitmap.Width; }
    int Height() const { return bitmap.Height; }
    Rgb At(int x, int y) const { return bitmap.Row(y)[x] & 0xFFFFFFu; }
};

inline void FillBitmap(TBitmap& bitmap, Rgb colour)
{
    for (int y = 0; y < bitmap.Height; ++y)
        for (int x = 0; x < bitmap.Width; ++x)
            bitmap.Row(y)[x] = 0xFF000000u | colour;
}

// A PNG file's pixels; empty when it cannot be read.
struct PngPixels {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;

    explicit PngPixels(const std::string& file)
    {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&image, file.c_str()))
            return;
        image.format = PNG_FORMAT_RGB;
        rgb.resize(PNG_IMAGE_SIZE(image));
        if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
            rgb.clear();
            return;
        }
        width = int(image.width);
        height = int(image.height);
    }
    int Width() const { return width; }
    int Height() const { return height; }
    Rgb At(int x, int y) const
    {
        const unsigned char* p = rgb.data() + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
        return Rgb(p[0]) << 16 | Rgb(p[1]) << 8 | p[2];
    }
};
