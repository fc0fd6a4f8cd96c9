// Writes the canvas's text face as a table for builds without FreeType: the
// glyphs rasterised and measured by the desktop's own face code, the
// character map, and the kerning pairs with FreeType's values, so that a
// text laid out from the table gives the very pixels the desktop draws.
//
//   bake-face OUTPUT.cpp [TEXT...]
//
// Given texts, the table holds the glyphs of their characters alone (and the
// face's box, which stands for a character the face lacks): the texts a
// program draws, which is all that program needs of the face. Without, it
// holds every glyph of the face.
#include "private/FreeTypeFace.h"
#include "private/Utf8.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string_view>
#include <vector>

namespace equitide {

struct FaceBaker {
    // texts: null for every glyph of the face.
    static int Write(const char* path, const std::vector<std::string_view>* texts)
    {
        Face face;
        Face::Source& source = *face.source_;
        FT_Face ft = source.face_;

        // The glyphs the table holds, by the face's index, and each one's
        // index in the table: the box first, where a character the table
        // lacks finds it, then in the face's order.
        std::set<unsigned> wanted{0};
        std::map<FT_ULong, unsigned> codes; // code point -> the face's index
        if (texts != nullptr) {
            for (std::string_view text : *texts)
                for (char32_t code : forms::Decode(text))
                    if (const FT_UInt glyph = FT_Get_Char_Index(ft, code); glyph != 0) {
                        codes[code] = glyph;
                        wanted.insert(glyph);
                    }
        } else {
            for (FT_Long index = 0; index < ft->num_glyphs; ++index)
                wanted.insert(unsigned(index));
            FT_UInt glyph = 0;
            for (FT_ULong code = FT_Get_First_Char(ft, &glyph); glyph != 0; code = FT_Get_Next_Char(ft, code, &glyph))
                codes[code] = glyph;
        }
        std::map<unsigned, unsigned> tableIndex;
        for (unsigned glyph : wanted)
            tableIndex.emplace(glyph, unsigned(tableIndex.size()));

        std::ostringstream out;
        out << "// Made by bake-face from the face compiled into the desktop programs; do not edit.\n"
            << "#include \"private/BakedFace.h\"\n\nnamespace equitide::baked {\n\n"
            << "const int Baseline = " << face.Baseline() << ";\n"
            << "const int LineHeight = " << face.LineHeight() << ";\n"
            << "const bool HasKerning = " << (FT_HAS_KERNING(ft) ? "true" : "false") << ";\n\n";

        // Glyphs by the table's index, their bits one after another.
        std::vector<std::uint8_t> bits;
        out << "const GlyphEntry Glyphs[] = {\n";
        for (unsigned index : wanted) {
            const Face::Source::Cached& cached = source.GlyphAt(index);
            const Face::Glyph& g = cached.glyph;
            out << "    {" << g.left << ", " << g.top << ", " << g.width << ", " << g.rows << ", " << g.pitch << ", "
                << bits.size() << "u, " << cached.advance << "},\n";
            bits.insert(bits.end(), g.bits.begin(), g.bits.end());
        }
        out << "};\nconst unsigned GlyphCount = " << wanted.size() << ";\n\n";
        out << "const unsigned char Bits[] = {";
        for (std::size_t i = 0; i < bits.size(); ++i)
            out << (i % 24 == 0 ? "\n    " : "") << unsigned(bits[i]) << ",";
        out << "\n    0};\n\n";

        // The character map, by code point.
        out << "const MapEntry Map[] = {\n";
        for (const auto& [code, glyph] : codes)
            out << "    {" << code << "u, " << tableIndex.at(glyph) << "u},\n";
        out << "    {0xFFFFFFFFu, 0u}};\nconst unsigned MapCount = " << codes.size() << ";\n\n";

        // The kerning pairs are those of the face's 'kern' table between
        // glyphs the table holds; each value is the one FreeType gives for
        // the pair.
        std::map<std::uint32_t, long> kerns;
        FT_ULong length = 0;
        if (FT_HAS_KERNING(ft) && FT_Load_Sfnt_Table(ft, TTAG_kern, 0, nullptr, &length) == 0) {
            std::vector<std::uint8_t> table(length);
            FT_Load_Sfnt_Table(ft, TTAG_kern, 0, table.data(), &length);
            const auto u16 = [&](std::size_t at) { return at + 2 <= table.size() ? unsigned(table[at] << 8 | table[at + 1]) : 0u; };
            const unsigned subtables = u16(2);
            std::size_t at = 4;
            for (unsigned t = 0; t < subtables && at + 6 <= table.size(); ++t) {
                const unsigned size = u16(at + 2), coverage = u16(at + 4);
                // Format 0, horizontal: a sorted list of pairs.
                if ((coverage >> 8) == 0 && (coverage & 1) != 0) {
                    const unsigned pairs = u16(at + 6);
                    for (unsigned p = 0; p < pairs; ++p) {
                        const std::size_t entry = at + 14 + std::size_t(p) * 6;
                        const unsigned left = u16(entry), right = u16(entry + 2);
                        if (!tableIndex.contains(left) || !tableIndex.contains(right))
                            continue;
                        FT_Vector kerning{};
                        if (FT_Get_Kerning(ft, left, right, FT_KERNING_UNFITTED, &kerning) == 0 && kerning.x != 0)
                            kerns[std::uint32_t(tableIndex.at(left)) << 16 | tableIndex.at(right)] = kerning.x;
                    }
                }
                at += size;
            }
        }
        out << "const KernEntry Kerns[] = {\n";
        for (const auto& [pair, x] : kerns)
            out << "    {" << pair << "u, " << x << "},\n";
        out << "    {0xFFFFFFFFu, 0}};\nconst unsigned KernCount = " << kerns.size() << ";\n\n} // namespace equitide::baked\n";

        std::ofstream file(path, std::ios::binary);
        file << out.str();
        file.close();
        if (!file) {
            std::cerr << "bake-face: cannot write " << path << "\n";
            return 1;
        }
        return 0;
    }
};

} // namespace equitide

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::cerr << "usage: bake-face OUTPUT.cpp [TEXT...]\n";
        return 2;
    }
    const std::vector<std::string_view> texts(argv + 2, argv + argc);
    try {
        return equitide::FaceBaker::Write(argv[1], argc > 2 ? &texts : nullptr);
    } catch (const std::exception& error) {
        std::cerr << "bake-face: " << error.what() << "\n";
        return 1;
    }
}
