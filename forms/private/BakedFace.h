// The canvas's text face as a table made by bake-face (private to the forms
// library): what FreeType made of each glyph the program draws, the
// character map and the kerning pairs. Glyphs are numbered in the table's
// own order, the face's box first (index 0, for a character the table
// lacks); the map and the pairs give those numbers.
#pragma once

#include <cstdint>

namespace equitide::baked {

struct GlyphEntry {
    int left, top, width, rows, pitch;
    unsigned bits; // where its rows start in Bits
    long advance;  // in 1/64 pixel
};

struct MapEntry {
    std::uint32_t code;
    std::uint32_t glyph;
};

// A pair is the left glyph's index in the upper 16 bits, the right's below.
struct KernEntry {
    std::uint32_t pair;
    long x; // in 1/64 pixel
};

extern const int Baseline;
extern const int LineHeight;
extern const bool HasKerning;
extern const GlyphEntry Glyphs[];
extern const unsigned GlyphCount;
extern const unsigned char Bits[];
extern const MapEntry Map[]; // by code point
extern const unsigned MapCount;
extern const KernEntry Kerns[]; // by pair
extern const unsigned KernCount;

} // namespace equitide::baked
