// The canvas's text face where FreeType is not linked (the web page,
// Windows): the glyphs, metrics and kerning that FreeType gave when the
// program was built (private/BakedFace.h), laid out as the desktop lays them
// out.
#include "private/Face.h"

#include "private/BakedFace.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <utility>

namespace equitide {

namespace {

unsigned GlyphIndex(char32_t code)
{
    const baked::MapEntry* end = baked::Map + baked::MapCount;
    const baked::MapEntry* found = std::lower_bound(
        baked::Map, end, std::uint32_t(code), [](const baked::MapEntry& e, std::uint32_t c) { return e.code < c; });
    return found != end && found->code == code ? found->glyph : 0;
}

long Kerning(unsigned left, unsigned right)
{
    const std::uint32_t pair = std::uint32_t(left) << 16 | right;
    const baked::KernEntry* end = baked::Kerns + baked::KernCount;
    const baked::KernEntry* found = std::lower_bound(
        baked::Kerns, end, pair, [](const baked::KernEntry& e, std::uint32_t p) { return e.pair < p; });
    return found != end && found->pair == pair ? found->x : 0;
}

} // namespace

// The glyphs taken from the table so far.
struct Face::Source {
    std::unordered_map<unsigned, Glyph> glyphs;
};

Face::Face(FaceMemory&) : source_(std::make_unique<Source>()), baseline_(baked::Baseline), lineHeight_(baked::LineHeight)
{
}

Face::~Face() = default;

Face::Text Face::Lay(std::string_view utf8)
{
    auto& glyphs_ = source_->glyphs;
    return forms::LayOut(
        utf8, baked::HasKerning,
        [](char32_t code) {
            const unsigned index = GlyphIndex(code);
            return index < baked::GlyphCount ? index : 0;
        },
        Kerning,
        [&glyphs_](unsigned index) {
            const baked::GlyphEntry& entry = baked::Glyphs[index];
            auto cached = glyphs_.find(index);
            if (cached == glyphs_.end()) {
                Glyph glyph;
                glyph.left = entry.left;
                glyph.top = entry.top;
                glyph.width = entry.width;
                glyph.rows = entry.rows;
                glyph.pitch = entry.pitch;
                const unsigned char* bits = baked::Bits + entry.bits;
                glyph.bits.assign(bits, bits + std::size_t(entry.pitch) * std::size_t(entry.rows));
                cached = glyphs_.emplace(index, std::move(glyph)).first;
            }
            return std::pair<const Glyph*, long>(&cached->second, entry.advance);
        });
}

} // namespace equitide
