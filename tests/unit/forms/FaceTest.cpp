// The canvas's text face: the shipped glyphs whatever fonts the machine has,
// their shapes, and loading and rasterising when memory runs out.
#include "Glyphs.h"
#include "Subprocess.h"
#include "forms/Graphics.h"
#include "private/Face.h"


#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {


constexpr Rgb White = 0xFFFFFF, Black = 0x000000, Gray = 0x808080;

std::filesystem::path Scratch()
{
    const auto dir = std::filesystem::temp_directory_path() / ("equitide-face-test-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

// Sets an environment variable for the programs started while it lives.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

PngPixels RenderWithTheTool(const std::string& file, RunResult& result)
{
    result = RunProgram(EQUITIDE_CLI, {"render", "--size", "512x512", "--output", file});
    return PngPixels(file);
}

// Fontconfig with no fonts at all changes nothing: the labels come from the
// face compiled into the program. A cache folder of the test's own keeps
// anything fontconfig might write away from the system's caches.
TEST(Face, TheSamePixelsWhateverFontsTheSystemHas)
{
    const auto dir = Scratch();
    RunResult normal;
    const PngPixels expected = RenderWithTheTool((dir / "normal.png").string(), normal);
    ASSERT_EQ(normal.status, 0) << normal.err;
    ASSERT_EQ(expected.Width(), 512);
    ASSERT_EQ(expected.Height(), 512);

    const std::string empty = (dir / "empty.conf").string();
    std::ofstream(empty) << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                         << "<fontconfig><cachedir>" << (dir / "cache").string() << "</cachedir></fontconfig>\n";
    const ScopedEnv config("FONTCONFIG_FILE", empty);
    const ScopedEnv cache("XDG_CACHE_HOME", (dir / "cache").string());
    RunResult r;
    const PngPixels image = RenderWithTheTool((dir / "nofonts.png").string(), r);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, normal.out);
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(image.Width(), expected.Width());
    ASSERT_EQ(image.Height(), expected.Height());
    int differing = 0;
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x)
            differing += image.At(x, y) != expected.At(x, y);
    EXPECT_EQ(differing, 0);
    std::filesystem::remove_all(dir);
}

// The tool never starts fontconfig at all, so that it can never write the
// system's font caches (run as root under a memory limit, a fontconfig that
// ran out of memory once wrote an empty cache there). Given a configuration
// with one font folder and a cache folder of the test's own, a fontconfig
// that started would cache that folder there.
TEST(Face, TheToolNeverStartsFontconfig)
{
    const auto dir = Scratch() / "fontconfig";
    std::filesystem::create_directories(dir / "fonts");
    std::filesystem::copy_file(EQUITIDE_FACE_FILE, dir / "fonts" / "DejaVuSans.ttf");
    const std::string conf = (dir / "fonts.conf").string();
    std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                        << "<fontconfig><dir>" << (dir / "fonts").string() << "</dir><cachedir>"
                        << (dir / "cache").string() << "</cachedir></fontconfig>\n";
    const ScopedEnv config("FONTCONFIG_FILE", conf);
    const ScopedEnv cache("XDG_CACHE_HOME", (dir / "cache").string());
    for (const std::vector<std::string>& args : {std::vector<std::string>{"render", "--size", "64x48", "--output", (dir / "x.png").string()},
                                                 std::vector<std::string>{"trace", "--size", "64x48"}}) {
        const RunResult r = RunProgram(EQUITIDE_CLI, args);
        EXPECT_EQ(r.status, 0) << args[0] << ": " << r.err;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "cache")) << "fontconfig started and wrote its cache";
    std::filesystem::remove_all(Scratch());
}

// Text drawn at (10, 10) on a white bitmap: black cells, gray glyphs.
struct Written {
    explicit Written(const std::string& text, int width = 80, int height = 33, int x = 10, int y = 10)
    {
        bitmap.Width = width;
        bitmap.Height = height;
        FillBitmap(bitmap, White);
        bitmap.Canvas->Brush.Color = clBlack;
        bitmap.Canvas->Font.Color = clGray;
        bitmap.Canvas->TextOut(x, y, text);
    }
    BitmapPixels Image() const { return {bitmap}; }
    Rgb At(int x, int y) const { return Image().At(x, y); }
    // The width of the cell, as painted along its top row.
    int CellWidth() const
    {
        int width = 0;
        while (10 + width < Image().Width() && At(10 + width, 10) != White)
            ++width;
        return width;
    }
    // The glyph pixels relative to the cell's corner.
    std::set<std::pair<int, int>> Ink() const
    {
        std::set<std::pair<int, int>> ink;
        for (int y = 0; y < Image().Height(); ++y)
            for (int x = 0; x < Image().Width(); ++x)
                if (At(x, y) == Gray)
                    ink.insert({x - 10, y - 10});
        return ink;
    }
    TBitmap bitmap;
};

TEST(Face, CellsAreThirteenRowsHighAndAsWideAsTheTextsAdvance)
{
    // The widths the labels have always had.
    for (auto [text, advance] : {std::pair{" Mond ", 37}, {" Sonne ", 41}}) {
        Written w(text);
        EXPECT_EQ(w.CellWidth(), advance) << text;
        for (int y = 0; y < 33; ++y)
            for (int x = 0; x < 80; ++x) {
                const bool inCell = x >= 10 && x < 10 + advance && y >= 10 && y < 23;
                const Rgb p = w.At(x, y);
                if (inCell)
                    ASSERT_TRUE(p == Black || p == Gray) << text << " " << x << "," << y;
                else
                    ASSERT_EQ(p, White) << text << " " << x << "," << y;
            }
        // The pen ends at the end of the text on its top row.
        w.bitmap.Canvas->Pen.Color = clWhite;
        w.bitmap.Canvas->LineTo(10 + advance + 3, 10);
        EXPECT_EQ(w.At(10 + advance, 10), White) << text;
        EXPECT_EQ(w.At(10 + advance - 1, 10), Black) << text;
        FillBitmap(w.bitmap, Black);
        w.bitmap.Canvas->MoveTo(0, 0);
        w.bitmap.Canvas->TextOut(10, 10, text);
        w.bitmap.Canvas->LineTo(10 + advance + 3, 10);
        EXPECT_EQ(w.At(10 + advance, 10), White) << text;
        EXPECT_EQ(w.At(10 + advance + 3, 10), Black) << text;
    }
}

TEST(Face, LabelsDifferOverTheirCommonWidth)
{
    const Written moon(" Mond "), sun(" Sonne ");
    const int common = std::min(moon.CellWidth(), sun.CellWidth());
    ASSERT_GT(common, 20);
    int differing = 0;
    for (int y = 10; y < 23; ++y)
        for (int x = 10; x < 10 + common; ++x)
            differing += moon.At(x, y) != sun.At(x, y);
    EXPECT_GT(differing, 10);
}

// A blank is an empty cell: the column in the middle of its advance is the
// brush colour from top to bottom, between words and around them.
TEST(Face, BlanksStayBlack)
{
    for (const std::string text : {" Mond ", " Sonne ", "Mond Sonne", "a  b"}) {
        const Written whole(text);
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] != ' ')
                continue;
            const int from = i == 0 ? 0 : Written(text.substr(0, i)).CellWidth();
            const int to = Written(text.substr(0, i + 1)).CellWidth();
            ASSERT_LT(from, to) << text << " at " << i;
            EXPECT_TRUE(ColumnIs(whole.Image(), 10 + (from + to) / 2, 10, 23, Black)) << text << " at " << i;
        }
    }
}

// Letters with counters enclose them; the others do not. A box per
// character would enclose one region for every letter.
TEST(Face, CountersAreEnclosedAndOtherLettersOpen)
{
    const std::pair<const char*, int> cases[]{{"o", 1}, {"d", 1}, {"e", 1}, {"a", 1}, {"B", 2}, {"8", 2},
                                              {"M", 0}, {"n", 0}, {"S", 0}, {"l", 0}, {"x", 0}, {"3", 0}};
    for (auto [letter, counters] : cases) {
        const Written w(letter, 40);
        EXPECT_EQ(EnclosedRegions(w.Image(), Rect{10, 10, w.CellWidth(), 13}, Gray), counters) << letter;
    }
    const Written moon(" Mond "), sun(" Sonne ");
    EXPECT_EQ(EnclosedRegions(moon.Image(), Rect{10, 10, moon.CellWidth(), 13}, Gray), 2); // o, d
    EXPECT_EQ(EnclosedRegions(sun.Image(), Rect{10, 10, sun.CellWidth(), 13}, Gray), 2);  // o, e
}

TEST(Face, EachLetterHasItsOwnShape)
{
    const std::string letters = "MondSe";
    std::vector<std::set<std::pair<int, int>>> shapes;
    for (char c : letters) {
        shapes.push_back(Written(std::string(1, c), 40).Ink());
        EXPECT_GT(shapes.back().size(), 8u) << c;
    }
    for (std::size_t i = 0; i < shapes.size(); ++i)
        for (std::size_t j = i + 1; j < shapes.size(); ++j)
            EXPECT_NE(shapes[i], shapes[j]) << letters[i] << " and " << letters[j];
}

// Texts that must draw alike: bytes that are not UTF-8 show the replacement
// character, and characters the face lacks all show its one box.
TEST(Face, TextsThatDrawAlike)
{
    struct Case {
        const char* name;
        std::string text, same;
    };
    const Case cases[]{
        {"a stray continuation byte", "\x80", "\xEF\xBF\xBD"},
        {"a lead byte cut short", "o\xC3", "o\xEF\xBF\xBD"},
        {"an overlong slash", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"an encoded surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"two characters the face lacks", "\xE4\xB8\x80", "\xE4\xB8\x81"},
        {"a letter with its accent", "\xC3\xB6", "\xC3\xB6"},
    };
    for (const Case& c : cases) {
        const Written text(c.text), same(c.same);
        EXPECT_GT(text.Ink().size(), 4u) << c.name;
        EXPECT_EQ(text.Ink(), same.Ink()) << c.name;
        EXPECT_EQ(text.CellWidth(), same.CellWidth()) << c.name;
    }
    EXPECT_NE(Written("\xC3\xB6").Ink(), Written("o").Ink());
}

// Text partly or wholly outside the bitmap shows exactly the part of it that
// lies inside, however far away its corner is.
TEST(Face, TextIsClippedToTheBitmap)
{
    const Written reference(" Sonne ", 80, 33, 0, 0);
    struct Case {
        int x, y;
    };
    const Case cases[]{{-7, -5}, {-30, 4}, {20, -12}, {45, 9}, {-41, 0}, {0, -13}, {25, 20},
                       {INT_MIN, 0}, {INT_MAX, INT_MAX}, {INT_MAX - 20, 3}, {-2000000000, INT_MIN}};
    for (const Case& c : cases) {
        const Written clipped(" Sonne ", 40, 16, c.x, c.y);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 40; ++x) {
                const long long rx = (long long)x - c.x, ry = (long long)y - c.y;
                const Rgb expected = rx >= 0 && ry >= 0 && rx < 80 && ry < 33 ? reference.At(int(rx), int(ry)) : White;
                ASSERT_EQ(clipped.At(x, y), expected) << c.x << "," << c.y << " at " << x << "," << y;
            }
    }
}

// FreeType's memory from a source that fails at one chosen request, or at
// every request from it on; it counts the blocks it has handed out.
class FailingMemory : public equitide::FaceMemory {
public:
    FailingMemory(long failAt, bool once) : failAt_(failAt), once_(once) {}
    void* Allocate(std::size_t size) noexcept override
    {
        if (Fails())
            return nullptr;
        void* block = equitide::FaceMemory::Allocate(size);
        live += block != nullptr;
        return block;
    }
    void* Reallocate(void* block, std::size_t oldSize, std::size_t newSize) noexcept override
    {
        if (Fails())
            return nullptr;
        return equitide::FaceMemory::Reallocate(block, oldSize, newSize);
    }
    void Release(void* block) noexcept override
    {
        if (block != nullptr)
            --live;
        equitide::FaceMemory::Release(block);
    }
    long requests = 0;
    long live = 0;
    bool failed = false;

private:
    bool Fails()
    {
        const bool fail = once_ ? requests == failAt_ : requests >= failAt_;
        ++requests;
        failed = failed || fail;
        return fail;
    }
    long failAt_;
    bool once_;
};

using Layouts = std::vector<std::vector<std::pair<int, std::vector<std::uint8_t>>>>;

Layouts LayOut(equitide::Face& face)
{
    Layouts layouts;
    for (const char* text : {" Mond ", " Sonne ", "Tidenhub: 917 mm"}) {
        auto& layout = layouts.emplace_back();
        const equitide::Face::Text laid = face.Lay(text);
        for (const auto& placed : laid.glyphs)
            layout.push_back({placed.pen + placed.glyph->left, placed.glyph->bits});
        layout.push_back({laid.advance, {}});
    }
    return layouts;
}

// Every request FreeType makes fails in turn: loading the face and laying out
// text either work or throw std::bad_alloc, all memory comes back, and a
// face whose layout failed lays out as a fresh one afterwards.
TEST(Face, MemoryRunningOutAnywhereIsBadAlloc)
{
    equitide::Face fresh;
    const Layouts expected = LayOut(fresh);
    for (const bool once : {true, false}) {
        bool completed = false;
        for (long failAt = 0; !completed; ++failAt) {
            ASSERT_LT(failAt, 100000) << "the face never loads";
            FailingMemory memory(failAt, once);
            try {
                equitide::Face face(memory);
                try {
                    EXPECT_EQ(LayOut(face), expected) << failAt;
                } catch (const std::bad_alloc&) {
                    if (once) {
                        EXPECT_EQ(LayOut(face), expected) << "after failing at " << failAt;
                    }
                }
            } catch (const std::bad_alloc&) {
            } catch (const std::exception& e) {
                ADD_FAILURE() << "request " << failAt << (once ? " alone" : " on") << ": " << e.what();
            }
            EXPECT_EQ(memory.live, 0) << failAt;
            completed = !memory.failed;
        }
    }
}

} // namespace
