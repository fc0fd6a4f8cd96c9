// The reference for the PNG encoder: the same picture through libpng 1.6
// with its default settings; and libpng's reading of a file.
#include "LibpngEncoder.h"

#include "private/Platform.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

namespace {

// What the encoder's callbacks hand back: the bytes so far, and why it
// stopped. libpng leaves a failure by longjmp, so nothing with a destructor
// lives in the frames it jumps over; the callbacks catch what C++ throws.
struct Encoding {
    std::string* bytes;
    char reason[200] = "";
    bool outOfMemory = false;
};

void OnError(png_structp png, png_const_charp message)
{
    auto* e = static_cast<Encoding*>(png_get_error_ptr(png));
    std::snprintf(e->reason, sizeof e->reason, "%s", message);
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

void OnWrite(png_structp png, png_bytep data, png_size_t length)
{
    auto* e = static_cast<Encoding*>(png_get_io_ptr(png));
    try {
        e->bytes->append(reinterpret_cast<const char*>(data), length);
    } catch (const std::bad_alloc&) {
        e->outOfMemory = true;
        png_error(png, "not enough memory");
    }
}

void OnFlush(png_structp) {}

// A row of pixel words as red, green and blue bytes.
void ToRgb(const std::uint32_t* from, int width, unsigned char* to)
{
    const bool bytes = equitide::forms::PlatformPixels == equitide::forms::PixelLayout::Rgba;
    for (int x = 0; x < width; ++x, to += 3) {
        const std::uint32_t w = from[x];
        to[0] = static_cast<unsigned char>(bytes ? w : w >> 16);
        to[1] = static_cast<unsigned char>(w >> 8);
        to[2] = static_cast<unsigned char>(bytes ? w >> 16 : w);
    }
}

bool Encode(const TBitmap& bitmap, unsigned char* row, Encoding& e)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &e, OnError, OnWarning);
    if (png == nullptr) {
        e.outOfMemory = true;
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        e.outOfMemory = true;
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    const int width = bitmap.Width, height = bitmap.Height;
    png_set_write_fn(png, &e, OnWrite, OnFlush);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        ToRgb(bitmap.Row(y), width, row);
        png_write_row(png, row);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

std::string EncodePngWithLibpng(const TBitmap& bitmap)
{
    if (bitmap.Pixels() == nullptr)
        throw EEncodeError("a PNG needs at least one pixel");
    std::string bytes;
    std::vector<unsigned char> row(std::size_t(int(bitmap.Width)) * 3);
    Encoding e{&bytes};
    if (!Encode(bitmap, row.data(), e)) {
        if (e.outOfMemory)
            throw std::bad_alloc();
        throw EEncodeError(e.reason);
    }
    return bytes;
}

DecodedPng DecodePngWithLibpng(const std::string& bytes)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0)
        throw EEncodeError(std::string("libpng cannot read it: ") + image.message);
    image.format = PNG_FORMAT_RGB;
    DecodedPng decoded{int(image.width), int(image.height), std::vector<unsigned char>(PNG_IMAGE_SIZE(image))};
    if (png_image_finish_read(&image, nullptr, decoded.rgb.data(), 0, nullptr) == 0) {
        const std::string message = image.message;
        png_image_free(&image);
        throw EEncodeError("libpng cannot read it: " + message);
    }
    return decoded;
}
