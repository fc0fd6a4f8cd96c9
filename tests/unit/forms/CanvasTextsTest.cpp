// The texts that the window draws on its canvas and the baked face's table
// of their glyphs, which the programs without FreeType (the web page,
// Windows) carry instead of the whole face: every text the drawing gives is
// in the list, and the table, baked from the list as those builds bake it,
// lays out each text glyph for glyph as FreeType does, and holds nothing else.
#include "private/BakedFace.h"
#include "private/Face.h"
#include "private/Utf8.h"
#include "forms/Graphics.h"
#include "window/CanvasTexts.h"
#include "window/FrmMain.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The texts of a drawing's TextOut operations.
class TextRecorder : public TCanvasObserver {
public:
    void Operation(std::string_view line) override
    {
        if (!line.starts_with("TextOut("))
            return;
        const std::size_t open = line.find('"'), close = line.rfind('"');
        ASSERT_TRUE(open != std::string_view::npos && close > open) << line;
        texts.emplace(line.substr(open + 1, close - open - 1));
    }
    std::set<std::string> texts;
};

TEST(CanvasTexts, EveryTextTheDrawingGivesIsListed)
{
    struct Size {
        int width, height;
    };
    TextRecorder recorder;
    for (const Size size : {Size{1, 1}, Size{47, 13}, Size{512, 512}, Size{300, 700}, Size{1920, 1080}})
        for (int step = 0; step < 64; ++step) {
            SunAngle = 2 * std::numbers::pi * step / 64 - std::numbers::pi;
            equitide::DrawSceneAt(size.width, size.height, &recorder);
            equitide::DrawSceneAt(size.width, size.height, &recorder, equitide::PrintStyle(size.width, size.height));
        }
    SunAngle = equitide::StartSunAngle;
    ASSERT_FALSE(recorder.texts.empty());
    for (const std::string& text : recorder.texts)
        EXPECT_NE(std::find(equitide::CanvasTexts.begin(), equitide::CanvasTexts.end(), text),
                  equitide::CanvasTexts.end())
            << "the drawing gives \"" << text << "\", which window/CanvasTexts.h does not list";
}

// A text laid out from the table, as the baked face lays it out.
unsigned TableIndex(char32_t code)
{
    const equitide::baked::MapEntry* end = equitide::baked::Map + equitide::baked::MapCount;
    const auto* found = std::find_if(equitide::baked::Map, end, [code](const auto& e) { return e.code == code; });
    return found != end ? found->glyph : 0;
}

struct Laid {
    struct Placed {
        int pen, left, top, width, rows;
        std::vector<std::uint8_t> bits;
        bool operator==(const Placed&) const = default;
    };
    std::vector<Placed> glyphs;
    int advance = 0;
    bool operator==(const Laid&) const = default;
};

Laid FromFace(equitide::Face& face, std::string_view text)
{
    Laid laid;
    const equitide::Face::Text t = face.Lay(text);
    for (const auto& p : t.glyphs)
        laid.glyphs.push_back({p.pen, p.glyph->left, p.glyph->top, p.glyph->width, p.glyph->rows, p.glyph->bits});
    laid.advance = t.advance;
    return laid;
}

Laid FromTable(std::string_view text)
{
    using namespace equitide::baked;
    std::vector<equitide::Face::Glyph> glyphs(GlyphCount);
    for (unsigned i = 0; i < GlyphCount; ++i) {
        const GlyphEntry& e = Glyphs[i];
        glyphs[i] = {e.left, e.top, e.width, e.rows, e.pitch,
                     std::vector<std::uint8_t>(Bits + e.bits, Bits + e.bits + std::size_t(e.pitch) * std::size_t(e.rows))};
    }
    const equitide::Face::Text t = equitide::forms::LayOut(
        text, HasKerning, TableIndex,
        [](unsigned left, unsigned right) {
            const std::uint32_t pair = std::uint32_t(left) << 16 | right;
            for (unsigned k = 0; k < KernCount; ++k)
                if (Kerns[k].pair == pair)
                    return Kerns[k].x;
            return 0L;
        },
        [&](unsigned index) { return std::pair<const equitide::Face::Glyph*, long>(&glyphs[index], Glyphs[index].advance); });
    Laid laid;
    for (const auto& p : t.glyphs)
        laid.glyphs.push_back({p.pen, p.glyph->left, p.glyph->top, p.glyph->width, p.glyph->rows, p.glyph->bits});
    laid.advance = t.advance;
    return laid;
}

TEST(CanvasTexts, TheTableLaysOutEveryTextAsFreeTypeDoes)
{
    equitide::Face face;
    EXPECT_EQ(equitide::baked::Baseline, face.Baseline());
    EXPECT_EQ(equitide::baked::LineHeight, face.LineHeight());
    for (std::string_view text : equitide::CanvasTexts) {
        for (char32_t code : equitide::forms::Decode(text))
            EXPECT_NE(TableIndex(code), 0u) << "the table lacks U+" << std::hex << unsigned(code) << " of \"" << text << "\"";
        EXPECT_TRUE(FromTable(text) == FromFace(face, text)) << "\"" << text << "\" is laid out otherwise from the table";
    }
}

TEST(CanvasTexts, TheTableHoldsTheTextsGlyphsAlone)
{
    std::set<char32_t> codes;
    for (std::string_view text : equitide::CanvasTexts)
        for (char32_t code : equitide::forms::Decode(text))
            codes.insert(code);
    // Each character's glyph (the face has a glyph of its own for each of
    // these), and the face's box.
    EXPECT_EQ(equitide::baked::MapCount, codes.size());
    EXPECT_EQ(equitide::baked::GlyphCount, codes.size() + 1);
}

} // namespace
