// The PNG encoder, on zlib. It writes what libpng 1.6 writes for an 8-bit RGB
// picture with its default settings, byte for byte, so that the picture files
// are the same on every system whether or not it has libpng (Windows builds
// have only zlib): the signature, IHDR, the rows filtered each by the filter
// of the least sum of absolute differences, deflated (level 6, Z_FILTERED, or
// zlib's default strategy where no filter but None applies; the window cut
// down for small pictures) into IDAT chunks of 8192 bytes,
// then IEND.
#include "forms/Png.h"

#include "private/Platform.h"

#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr std::size_t ChunkData = 8192;    // the size of each IDAT but the last
constexpr std::uint32_t SmallData = 16384; // up to this much, the window shrinks
constexpr int MaxSide = 1000000;            // libpng's default limit of width and height

void PutWord(std::string& out, std::uint32_t v)
{
    const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out.append(bytes, 4);
}

void PutChunk(std::string& out, const char (&type)[5], const unsigned char* data, std::size_t size)
{
    PutWord(out, std::uint32_t(size));
    out.append(type, 4);
    out.append(reinterpret_cast<const char*>(data), size);
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    if (size > 0)
        crc = crc32(crc, data, uInt(size));
    PutWord(out, std::uint32_t(crc));
}

// The filtered image's size as libpng reckons it, saturated at 2^32 - 1.
std::uint32_t ImageSize(std::uint64_t rowBytes, std::uint64_t height)
{
    const std::uint64_t size = (rowBytes + 1) * height;
    return size < 0xFFFFFFFFu ? std::uint32_t(size) : 0xFFFFFFFFu;
}

// A small picture's zlib header names the smallest window that covers it.
void NarrowHeader(unsigned char* data, std::uint32_t size)
{
    if (size > SmallData)
        return;
    unsigned cmf = data[0];
    if ((cmf & 0x0F) != 8 || (cmf & 0xF0) > 0x70)
        return;
    unsigned info = cmf >> 4;
    unsigned half = 1u << (info + 7);
    if (size > half)
        return;
    do {
        half >>= 1;
        --info;
    } while (info > 0 && size <= half);
    cmf = (cmf & 0x0F) | (info << 4);
    data[0] = static_cast<unsigned char>(cmf);
    unsigned flags = data[1] & 0xE0u;
    flags += 0x1F - ((cmf << 8) + flags) % 0x1F;
    data[1] = static_cast<unsigned char>(flags);
}

unsigned Weight(unsigned char v) { return v < 128 ? v : 256u - v; }

enum Filter : unsigned char { None = 0, Sub = 1, Up = 2, Average = 3, Paeth = 4 };

// Filters row (its previous row prior, zeros above the first) into out: each
// allowed filter tried, the one of the least weight kept (the first of
// equals).
void FilterRow(const unsigned char* row, const unsigned char* prior, std::size_t n, unsigned filters,
               std::vector<unsigned char>& out, std::vector<unsigned char>& trial)
{
    constexpr std::size_t Pixel = 3;
    std::uint64_t best = std::numeric_limits<std::uint64_t>::max();
    auto consider = [&](Filter f, auto&& predict) {
        if ((filters & (1u << f)) == 0)
            return;
        trial[0] = f;
        std::uint64_t weight = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const int left = i >= Pixel ? row[i - Pixel] : 0;
            const int above = prior[i];
            const int corner = i >= Pixel ? prior[i - Pixel] : 0;
            const auto v = static_cast<unsigned char>(row[i] - predict(left, above, corner));
            trial[i + 1] = v;
            weight += Weight(v);
        }
        if (weight < best) {
            best = weight;
            out.swap(trial);
        }
    };
    consider(None, [](int, int, int) { return 0; });
    consider(Sub, [](int left, int, int) { return left; });
    consider(Up, [](int, int above, int) { return above; });
    consider(Average, [](int left, int above, int) { return (left + above) / 2; });
    consider(Paeth, [](int a, int b, int c) {
        const int p = b - c, q = a - c;
        const int pa = p < 0 ? -p : p, pb = q < 0 ? -q : q, pc = p + q < 0 ? -(p + q) : p + q;
        return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
    });
}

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

// zlib's stream, ended whatever happens.
class Deflater {
public:
    Deflater(int windowBits, int strategy)
    {
        const int status = deflateInit2(&stream_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, strategy);
        if (status == Z_MEM_ERROR)
            throw std::bad_alloc();
        if (status != Z_OK)
            throw EEncodeError(std::string("zlib: ") + (stream_.msg != nullptr ? stream_.msg : "cannot start"));
    }
    ~Deflater() { deflateEnd(&stream_); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    z_stream& operator*() { return stream_; }

private:
    z_stream stream_{};
};

} // namespace

std::string EncodePng(const TBitmap& bitmap)
{
    if (bitmap.Pixels() == nullptr)
        throw EEncodeError("a PNG needs at least one pixel");
    const int width = bitmap.Width, height = bitmap.Height;
    // libpng's own limits, which keep every row and count in range too.
    if (width > MaxSide || height > MaxSide)
        throw EEncodeError("Invalid IHDR data");
    const std::size_t rowBytes = std::size_t(width) * 3;
    const std::uint32_t imageSize = ImageSize(rowBytes, std::uint64_t(height));

    std::string out("\x89PNG\r\n\x1a\n", 8);
    std::array<unsigned char, 13> header{};
    for (int i = 0; i < 4; ++i) {
        header[std::size_t(i)] = static_cast<unsigned char>(std::uint32_t(width) >> (24 - 8 * i));
        header[std::size_t(4 + i)] = static_cast<unsigned char>(std::uint32_t(height) >> (24 - 8 * i));
    }
    header[8] = 8; // bits per sample, then colour type 2 (RGB); the rest 0
    header[9] = 2;
    PutChunk(out, "IHDR", header.data(), header.size());

    // Every filter, but none that looks above the first row of a one-row
    // picture or beside the first pixel of a one-column one.
    unsigned filters = 0x1F;
    if (height == 1)
        filters &= ~((1u << Up) | (1u << Average) | (1u << Paeth));
    if (width == 1)
        filters &= ~((1u << Sub) | (1u << Average) | (1u << Paeth));
    if (filters == 0)
        filters = 1u << None;

    int windowBits = 15;
    if (imageSize <= SmallData) {
        unsigned half = 1u << (windowBits - 1);
        while (imageSize + 262 <= half) {
            half >>= 1;
            --windowBits;
        }
    }
    if (windowBits == 8)
        windowBits = 9;
    Deflater deflater(windowBits, filters == (1u << None) ? Z_DEFAULT_STRATEGY : Z_FILTERED);
    z_stream& z = *deflater;

    std::vector<unsigned char> row(rowBytes), prior(rowBytes, 0), filtered(rowBytes + 1), trial(rowBytes + 1);
    std::array<unsigned char, ChunkData> chunk;
    bool first = true;
    const auto emit = [&](std::size_t size) {
        if (first)
            NarrowHeader(chunk.data(), imageSize);
        first = false;
        PutChunk(out, "IDAT", chunk.data(), size);
        z.next_out = chunk.data();
        z.avail_out = uInt(chunk.size());
    };
    z.next_out = chunk.data();
    z.avail_out = uInt(chunk.size());
    for (int y = 0; y < height; ++y) {
        ToRgb(bitmap.Row(y), width, row.data());
        FilterRow(row.data(), prior.data(), rowBytes, filters, filtered, trial);
        z.next_in = filtered.data();
        z.avail_in = uInt(filtered.size());
        const int flush = y + 1 < height ? Z_NO_FLUSH : Z_FINISH;
        for (;;) {
            const int status = deflate(&z, flush);
            if (status == Z_STREAM_ERROR)
                throw EEncodeError("zlib: the stream failed");
            if (z.avail_out == 0) {
                emit(chunk.size());
                continue;
            }
            if (flush == Z_FINISH ? status == Z_STREAM_END : z.avail_in == 0)
                break;
        }
        row.swap(prior);
    }
    // What is left, unless the stream ended exactly with a full chunk.
    if (z.avail_out < chunk.size())
        emit(chunk.size() - z.avail_out);
    PutChunk(out, "IEND", nullptr, 0);
    return out;
}
