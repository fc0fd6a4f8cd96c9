// Writes the canvas's text face as a table for builds without FreeType: every
// glyph of the face rasterised and measured by the desktop's own face code,
// the character map, and the kerning pairs with FreeType's values, so that a
// text laid out from the table gives the very pixels the desktop draws.
//
//   bake-face OUTPUT.cpp
#include "private/FreeTypeFace.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <vector>

namespace equitide {

struct FaceBaker {
    static int Write(const char* path)
    {
        Face face;
        Face::Source& source = *face.source_;
        FT_Face ft = source.face_;
        std::ostringstream out;
        out << "// Made by bake-face from the face compiled into the desktop programs; do not edit.\n"
            << "#include \"private/BakedFace.h\"\n\nnamespace equitide::baked {\n\n"
            << "const int Baseline = " << face.Baseline() << ";\n"
            << "const int LineHeight = " << face.LineHeight() << ";\n"
            << "const bool HasKerning = " << (FT_HAS_KERNING(ft) ? "true" : "false") << ";\n\n";

        // Glyphs by index, their bits one after another.
        std::vector<std::uint8_t> bits;
        out << "const GlyphEntry Glyphs[] = {\n";
        for (FT_Long index = 0; index < ft->num_glyphs; ++index) {
            const Face::Source::Cached& cached = source.GlyphAt(unsigned(index));
            const Face::Glyph& g = cached.glyph;
            out << "    {" << g.left << ", " << g.top << ", " << g.width << ", " << g.rows << ", " << g.pitch << ", "
                << bits.size() << "u, " << cached.advance << "},\n";
            bits.insert(bits.end(), g.bits.begin(), g.bits.end());
        }
        out << "};\nconst unsigned GlyphCount = " << ft->num_glyphs << ";\n\n";
        out << "const unsigned char Bits[] = {";
        for (std::size_t i = 0; i < bits.size(); ++i)
            out << (i % 24 == 0 ? "\n    " : "") << unsigned(bits[i]) << ",";
        out << "\n    0};\n\n";

        // The character map, by code point.
        out << "const MapEntry Map[] = {\n";
        unsigned mapped = 0;
        FT_UInt glyph = 0;
        for (FT_ULong code = FT_Get_First_Char(ft, &glyph); glyph != 0; code = FT_Get_Next_Char(ft, code, &glyph)) {
            out << "    {" << code << "u, " << glyph << "u},\n";
            ++mapped;
        }
        out << "};\nconst unsigned MapCount = " << mapped << ";\n\n";

        // The kerning pairs are those of the face's 'kern' table; each value
        // is the one FreeType gives for the pair.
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
                        FT_Vector kerning{};
                        if (FT_Get_Kerning(ft, left, right, FT_KERNING_UNFITTED, &kerning) == 0 && kerning.x != 0)
                            kerns[std::uint32_t(left) << 16 | right] = kerning.x;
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
    if (argc != 2) {
        std::cerr << "usage: bake-face OUTPUT.cpp\n";
        return 2;
    }
    try {
        return equitide::FaceBaker::Write(argv[1]);
    } catch (const std::exception& error) {
        std::cerr << "bake-face: " << error.what() << "\n";
        return 1;
    }
}
