// The canvas's text face (private to the forms library): DejaVu Sans, compiled
// into the program, at 11 pixels, rasterised with FreeType without
// antialiasing. Nothing here depends on Qt, on fontconfig or on the fonts
// installed on the machine, so the labels are the same pixels everywhere.
// Where FreeType is not linked (the web page, Windows), the same glyphs come
// from a table that FreeType made, with the same code, when the program was
// built.
#pragma once

#include "Utf8.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace equitide {

// Where FreeType takes its memory from: the C heap unless a test hands in a
// source that runs dry. Returning nullptr from Allocate or Reallocate is the
// only way to fail.
class FaceMemory {
public:
    virtual void* Allocate(std::size_t size) noexcept;
    virtual void* Reallocate(void* block, std::size_t oldSize, std::size_t newSize) noexcept;
    virtual void Release(void* block) noexcept;

protected:
    ~FaceMemory() = default;
};

// The heap, for every canvas.
FaceMemory& HeapMemory();

class Face {
public:
    // One glyph's pixels: a row of bits per line, most significant bit
    // leftmost, placed relative to the pen on the baseline.
    struct Glyph {
        int left = 0;  // columns from the pen to the first column
        int top = 0;   // rows from the first row up to the baseline
        int width = 0;
        int rows = 0;
        int pitch = 0; // bytes per row
        std::vector<std::uint8_t> bits;

        bool At(int column, int row) const { return (bits[std::size_t(row * pitch + column / 8)] >> (7 - column % 8)) & 1; }
    };

    // A text laid out on one line: each glyph with the column of its pen
    // relative to the start of the text, and the whole advance in pixels.
    struct Placed {
        const Glyph* glyph;
        int pen;
    };
    struct Text {
        std::vector<Placed> glyphs;
        int advance = 0;
    };

    // Loads the face at the canvas's size. Throws std::bad_alloc when memory
    // runs out and std::runtime_error, with FreeType's error code, for any
    // other failure; nothing is left allocated then.
    explicit Face(FaceMemory& memory = HeapMemory());
    ~Face();
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;

    // Rows from the top of a text cell down to the baseline, and the height
    // of the cell: the face's ascent and descent, rounded each.
    int Baseline() const { return baseline_; }
    int LineHeight() const { return lineHeight_; }

    // Lays out UTF-8 text: glyphs advance by the face's design widths, kerned
    // pair by pair, and each glyph sits at the whole pixel at or left of its
    // exact position. A character the face lacks shows the face's box, and a
    // byte that is not UTF-8 is taken as U+FFFD. Glyphs are rasterised once
    // and kept; the failures are those of the constructor, and a failed call
    // leaves the face as it was.
    Text Lay(std::string_view utf8);

    // Where the glyphs come from: FreeType with the face compiled in
    // (FreeTypeFace.cpp), or a table that FreeType made when the program was
    // built (BakedFace.cpp, for the web page and Windows). The library links
    // the one its target has.
    struct Source;

private:
    // The tool that writes the table reads FreeType's source.
    friend struct FaceBaker;
    std::unique_ptr<Source> source_;
    int baseline_ = 0;
    int lineHeight_ = 0;
};

namespace forms {

// The layout both faces share, so that a text is placed the same wherever it
// is drawn: each glyph advances the pen by its design width in 1/64 pixel,
// kerned pair by pair when the face kerns, and sits at the whole pixel at or
// left of the pen; the text's advance is the pen's end, rounded. indexOf
// gives a code point's glyph, kerningOf a pair's kerning, glyphOf a glyph and
// its advance; a failure in any of them ends the layout.
template <class IndexOf, class KerningOf, class GlyphOf>
Face::Text LayOut(std::string_view utf8, bool kerned, IndexOf indexOf, KerningOf kerningOf, GlyphOf glyphOf)
{
    const std::vector<char32_t> code = Decode(utf8);
    Face::Text text;
    text.glyphs.reserve(code.size());
    long pen = 0;
    unsigned previous = 0;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const unsigned index = indexOf(code[i]);
        if (i > 0 && kerned)
            pen += kerningOf(previous, index);
        const auto [glyph, advance] = glyphOf(index);
        text.glyphs.push_back({glyph, int(pen >> 6)});
        pen += advance;
        previous = index;
    }
    text.advance = int((pen + 32) >> 6);
    return text;
}

} // namespace forms

} // namespace equitide
