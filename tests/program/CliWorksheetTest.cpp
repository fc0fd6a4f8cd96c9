// The tool's outputs for worksheets and projectors: sweeps in degrees, the
// Sun's mass, the picture as SVG and the print style; each default output as
// it was.
#include "Subprocess.h"
#include "scene/Scene.h"
#include "tide/RK4.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

RunResult Tool(const std::vector<std::string>& args) { return RunProgram(EQUITIDE_CLI, args); }

// A folder of the test's own, removed with what it holds.
class Scratch {
public:
    explicit Scratch(const std::string& name)
        : path_(fs::temp_directory_path() / ("equitide-worksheet-test-" + std::to_string(getpid()) + "-" + name))
    {
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~Scratch() { fs::remove_all(path_); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A real as the tool writes it: 17 significant digits.
std::string Real(double value)
{
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 17);
    return std::string(text, end);
}

// The model's own Sun again, whatever a test set.
struct ModelSun {
    ~ModelSun() { SunGM = GMSun; }
};

// The sweep as the tool has always written it, from the model in this
// process: Sun angles -pi + i * 2 pi / steps.
std::string DefaultSweep(int steps)
{
    const double pi = std::numbers::pi;
    const double step = 2 * pi / steps;
    std::string out = "sun_angle,tide_range_mm\n";
    TProfile profile;
    for (int i = 0; i <= steps; ++i) {
        SunAngle = -pi + i * step;
        out += Real(SunAngle) + "," + std::to_string(EvaluateTide(profile).TideRange) + "\n";
    }
    return out;
}

TEST(Worksheet, TheDefaultSweepIsAsItWas)
{
    for (const int steps : {360, 7, 1000}) {
        SCOPED_TRACE(steps);
        std::vector<std::string> args{"sweep"};
        if (steps != 360)
            args.insert(args.end(), {"--steps", std::to_string(steps)});
        const RunResult r = Tool(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, DefaultSweep(steps));
    }
}

TEST(Worksheet, SweepsInDegreesAndOverARange)
{
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {"new moon to full moon",
         {"--degrees", "--from", "0", "--to", "180", "--steps", "4"},
         "sun_degrees,tide_range_mm\n0,917\n45,662\n90,174\n135,662\n180,917\n"},
        {"the whole turn in degrees",
         {"--degrees", "--steps", "4"},
         "sun_degrees,tide_range_mm\n-180,917\n-90,174\n0,917\n90,174\n180,917\n"},
        {"downwards", {"--degrees", "--from", "90", "--to", "0", "--steps", "2"},
         "sun_degrees,tide_range_mm\n90,174\n45,662\n0,917\n"},
        {"a half turn in radians", {"--from", "0", "--to", "3.141592653589793", "--steps", "2"},
         "sun_angle,tide_range_mm\n0,917\n1.5707963267948966,174\n3.1415926535897931,917\n"},
        {"one end given", {"--degrees", "--from", "90", "--steps", "2"},
         "sun_degrees,tide_range_mm\n90,174\n135,662\n180,917\n"},
        {"for a German spreadsheet", {"--degrees", "--from", "0", "--to", "90", "--steps", "2", "--decimal-comma"},
         "sun_degrees;tide_range_mm\n0;917\n45;662\n90;174\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"sweep"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = Tool(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, c.out);
    }
    // Each line of a sweep in degrees is what range says for that many
    // --sun-degrees: the same angle in radians.
    const RunResult sweep = Tool({"sweep", "--degrees", "--from", "0", "--to", "180", "--steps", "12"});
    ASSERT_EQ(sweep.status, 0) << sweep.err;
    const std::vector<std::string> lines = Lines(sweep.out);
    ASSERT_EQ(lines.size(), 14u);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::size_t comma = lines[i].find(',');
        const RunResult range = Tool({"range", "--sun-degrees", lines[i].substr(0, comma)});
        EXPECT_EQ(range.out, "Tidenhub: " + lines[i].substr(comma + 1) + " mm\n") << lines[i];
    }
}

// Without --solar-mass, and with the model's own 2.98e30 kg given, every
// output is what the model computes in this process, to the bit; the
// measured Sun's 1.99e30 kg is the model with that mass.
TEST(Worksheet, TheSolarMass)
{
    const ModelSun restore;
    static_assert(GravitationalConstant * SolarMass == GMSun);
    // The profile's 17 digits are every radius's bits.
    const auto profile = [](double sunGM, double angle) {
        SunGM = sunGM;
        SunAngle = angle;
        TProfile radii;
        const TTideResult tide = EvaluateTide(radii);
        std::string out;
        for (int k = 0; k <= ProfileSteps; ++k)
            out += Real(radii[std::size_t(k)]) + "," + Real(equitide::ScaledRadius(radii, tide, k)) + ";";
        SunGM = GMSun;
        return out;
    };
    const auto columns = [](const std::string& csv) {
        std::string out;
        const std::vector<std::string> lines = Lines(csv);
        for (std::size_t i = 1; i < lines.size(); ++i) {
            std::vector<std::string> fields;
            std::istringstream in(lines[i]);
            for (std::string field; std::getline(in, field, ',');)
                fields.push_back(field);
            out += fields.at(2) + "," + fields.at(3) + ";";
        }
        return out;
    };
    const struct {
        const char* name;
        std::vector<std::string> mass; // the option, if given
        double sunGM;
    } masses[] = {
        {"default", {}, GMSun},
        {"the model's own given", {"--solar-mass", "2.98e30"}, GMSun},
        {"the measured Sun", {"--solar-mass", "1.99e30"}, 6.672e-11 * 1.99e30},
        {"no Sun", {"--solar-mass=0"}, 0},
    };
    for (const auto& m : masses) {
        SCOPED_TRACE(m.name);
        for (const char* angle : {"0", "0.785", "1.5707963267948966"}) {
            std::vector<std::string> args{"profile", "--sun-angle", angle};
            args.insert(args.end(), m.mass.begin(), m.mass.end());
            const RunResult r = Tool(args);
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(columns(r.out), profile(m.sunGM, std::strtod(angle, nullptr))) << angle;
        }
    }
    // Every output without the option and with the model's own mass, byte
    // for byte.
    Scratch folder("mass");
    const std::vector<std::vector<std::string>> commands{
        {"range", "--sun-degrees", "30"},
        {"profile"},
        {"sweep", "--steps", "90"},
        {"trace", "--size", "300x200", "--sun-degrees", "-60"},
        {"render", "--size", "300x200", "--sun-degrees", "-60", "--output", folder / "default.png"},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command[0]);
        std::vector<std::string> given = command;
        given.insert(given.begin() + 1, {"--solar-mass", "2.98e30"});
        if (command[0] == "render")
            given.back() = folder / "given.png";
        const RunResult plain = Tool(command), withMass = Tool(given);
        ASSERT_EQ(plain.status, 0) << plain.err;
        EXPECT_EQ(withMass.out, plain.out);
        if (command[0] == "render") {
            EXPECT_EQ(ReadAll(folder / "given.png"), ReadAll(folder / "default.png"));
        }
    }
    // The measured Sun pulls less: a smaller spring tide, a larger neap tide.
    const RunResult spring = Tool({"range", "--sun-angle", "0", "--solar-mass", "1.99e30"});
    const RunResult neap = Tool({"range", "--solar-mass", "1.99e30"});
    EXPECT_EQ(spring.out, "Tidenhub: 794 mm\n");
    EXPECT_EQ(neap.out, "Tidenhub: 297 mm\n");
    // Without the Sun the range is the Moon's alone, wherever the Sun would be.
    const RunResult sweep = Tool({"sweep", "--steps", "8", "--solar-mass", "0"});
    ASSERT_EQ(sweep.status, 0) << sweep.err;
    const std::vector<std::string> lines = Lines(sweep.out);
    ASSERT_EQ(lines.size(), 10u);
    for (std::size_t i = 2; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].substr(lines[i].find(',')), lines[1].substr(lines[1].find(','))) << lines[i];
    // The largest mass taken still gives a range, over a whole sweep.
    const RunResult largest = Tool({"sweep", "--steps", "36", "--solar-mass", "1e33"});
    EXPECT_EQ(largest.status, 0) << largest.err;
    // The window's picture of the measured Sun: the water lies elsewhere.
    const RunResult measured = Tool({"trace", "--size", "300x200", "--sun-degrees", "-60", "--solar-mass", "1.99e30"});
    EXPECT_NE(measured.out, Tool({"trace", "--size", "300x200", "--sun-degrees", "-60"}).out);
}

// Mistakes with the new options: one line, in the tool's words, and the
// status of every usage error.
TEST(Worksheet, BadMassesRangesStylesAndFormats)
{
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"range", "--solar-mass", "-1"}, "--solar-mass: expected a mass in kg from 0 to 1e33, got '-1'"},
        {{"profile", "--solar-mass", "1e34"}, "--solar-mass: expected a mass in kg from 0 to 1e33, got '1e34'"},
        {{"sweep", "--solar-mass", "heavy"}, "--solar-mass: expected a mass in kg from 0 to 1e33, got 'heavy'"},
        {{"render", "--size", "8x8", "--output", "-", "--solar-mass", "nan"},
         "--solar-mass: expected a mass in kg from 0 to 1e33, got 'nan'"},
        {{"trace", "--size", "8x8", "--solar-mass", "inf"}, "--solar-mass: expected a mass in kg from 0 to 1e33, got 'inf'"},
        {{"range", "--solar-mass", ""}, "--solar-mass: expected a mass in kg from 0 to 1e33, got ''"},
        {{"range", "--solar-mass"}, "option --solar-mass needs a value; see 'equitide-cli range --help'"},
        {{"range", "--solar-mass", "1", "--solar-mass", "2"},
         "--solar-mass given more than once; see 'equitide-cli range --help'"},
        {{"sweep", "--degrees", "--from", "90", "--to", "90"},
         "--from and --to: expected two different angles, got '90' and '90'"},
        {{"sweep", "--to", "-3.141592653589793"}, "--from and --to: expected two different angles, got -pi and '-3.141592653589793'"},
        {{"sweep", "--from", "-pi"}, "--from: expected a finite number, got '-pi'"},
        {{"sweep", "--to", "1e999"}, "--to: expected a finite number, got '1e999'"},
        {{"sweep", "--degrees", "--to", "6e307"}, "--to: '6e307' is too large to give an angle in radians"},
        {{"sweep", "--from", "-1.7e308", "--to", "1.7e308"},
         "--from and --to: the range from '-1.7e308' to '1.7e308' is too wide to sweep"},
        {{"render", "--size", "8x8", "--output", "-", "--style", "fancy"}, "--style: expected screen or print, got 'fancy'"},
        {{"trace", "--size", "8x8", "--style", ""}, "--style: expected screen or print, got ''"},
        {{"render", "--size", "8x8", "--output", "x.svg", "--format", "jpg"}, "--format: expected png or svg, got 'jpg'"},
        {{"render", "--size", "0x8", "--output", "x.svg"}, "--size: an SVG needs a width and a height of at least 1, got 0x8"},
        {{"range", "--style", "print"}, "unknown option '--style'; see 'equitide-cli range --help'"},
        {{"profile", "--degrees"}, "unknown option '--degrees'; see 'equitide-cli profile --help'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const RunResult r = Tool(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        const std::vector<std::string> lines = Lines(r.err);
        ASSERT_EQ(lines.size(), 1u) << r.err;
        ASSERT_EQ(lines[0].rfind("equitide-cli: ", 0), 0u) << lines[0];
        EXPECT_EQ(lines[0], "equitide-cli: " + c.message);
    }
}

// The options' descriptions go on below themselves, in the column where they
// begin, after the longest name too.
TEST(Worksheet, HelpTextsWrapInTheirColumn)
{
    for (const char* command : {"range", "profile", "sweep", "trace", "render"}) {
        SCOPED_TRACE(command);
        const RunResult r = Tool({command, "--help"});
        ASSERT_EQ(r.status, 0);
        const std::vector<std::string> lines = Lines(r.out);
        const auto options = std::find(lines.begin(), lines.end(), "Options:");
        ASSERT_NE(options, lines.end());
        for (auto line = options + 1; line != lines.end() && !line->empty(); ++line) {
            if (line->starts_with("  -"))
                EXPECT_EQ(line->substr(19, 1), " ") << *line;
            else
                EXPECT_EQ(line->find_first_not_of(' '), 20u) << *line;
        }
    }
}

// The picture's pixels, as the file holds them, 0xRRGGBB each.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t At(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

Picture Load(const std::string& file)
{
    const QImage image = QImage(QString::fromStdString(file)).convertToFormat(QImage::Format_RGB32);
    Picture picture{image.width(), image.height(), {}};
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            picture.pixels.push_back(image.pixel(x, y) & 0xFFFFFF);
    return picture;
}

// How far a pixel lies from the background: the largest difference of a
// channel, 0 to 255.
int Contrast(std::uint32_t pixel, std::uint32_t background)
{
    int most = 0;
    for (int shift : {0, 8, 16})
        most = std::max(most, std::abs(int(pixel >> shift & 0xFF) - int(background >> shift & 0xFF)));
    return most;
}

// The boxes of the labels' cells, from the SVG's rectangles just before its
// texts.
struct Box {
    int left, top, right, bottom;
};

std::vector<Box> LabelCells(const std::string& svg)
{
    std::vector<Box> cells;
    for (std::size_t text = svg.find("<text "); text != std::string::npos; text = svg.find("<text ", text + 1)) {
        const std::size_t rect = svg.rfind("<rect ", text);
        int x = 0, y = 0, w = 0, h = 0;
        EXPECT_EQ(std::sscanf(svg.c_str() + rect, "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\"", &x, &y, &w, &h),
                  4);
        cells.push_back({x, y, x + w, y + h});
    }
    return cells;
}

const char* RsvgConvert()
{
    for (const char* candidate : {"/usr/bin/rsvg-convert", "/usr/local/bin/rsvg-convert"})
        if (access(candidate, X_OK) == 0)
            return candidate;
    return nullptr;
}

struct VectorCase {
    const char* name;
    const char* size;
    int width, height;
    std::vector<std::string> options;
    std::uint32_t background;
};

void PrintTo(const VectorCase& c, std::ostream* out) { *out << c.name; }

class SvgAgainstPng : public testing::TestWithParam<VectorCase> {};

// The SVG, rasterised by librsvg at the PNG's size, has the PNG's geometry:
// outside the labels' cells (grown by a pixel; their glyphs are a face's
// outlines in the one and its bitmaps in the other), every pixel the PNG
// paints other than the background has within one pixel (itself or one of
// its eight neighbours) a pixel of the raster that differs from the
// background by at least 48 of 255 in some channel (a 1-pixel grey line at
// three eighths of its cover), and every such pixel of the raster has within
// one pixel one that the PNG paints. The labels are texts, the caption the
// title, and the corners the background.
TEST_P(SvgAgainstPng, TheGeometryAgrees)
{
    const VectorCase& c = GetParam();
    const char* rsvg = RsvgConvert();
    ASSERT_NE(rsvg, nullptr) << "rsvg-convert is not installed (Debian's librsvg2-bin, in scripts/install-deps test)";
    Scratch folder(c.name);
    std::vector<std::string> png{"render", "--size", c.size, "--output", folder / "scene.png"};
    std::vector<std::string> svg{"render", "--size", c.size, "--output", folder / "scene.svg"};
    png.insert(png.end(), c.options.begin(), c.options.end());
    svg.insert(svg.end(), c.options.begin(), c.options.end());
    const RunResult drawn = Tool(png), vectors = Tool(svg);
    ASSERT_EQ(drawn.status, 0) << drawn.err;
    ASSERT_EQ(vectors.status, 0) << vectors.err;
    EXPECT_EQ(vectors.out, drawn.out);
    const std::string text = ReadAll(folder / "scene.svg");
    EXPECT_TRUE(text.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\""));
    EXPECT_NE(text.find("viewBox=\"0 0 " + std::to_string(c.width) + " " + std::to_string(c.height) + "\""),
              std::string::npos);
    EXPECT_NE(text.find("<title>" + drawn.out.substr(0, drawn.out.size() - 1) + "</title>"), std::string::npos);
    EXPECT_NE(text.find("> Mond </text>"), std::string::npos);
    EXPECT_NE(text.find("> Sonne </text>"), std::string::npos);

    const RunResult raster = RunProgram(rsvg, {"-w", std::to_string(c.width), "-h", std::to_string(c.height), "-o",
                                               folder / "raster.png", folder / "scene.svg"});
    ASSERT_EQ(raster.status, 0) << raster.err;
    const Picture pixels = Load(folder / "scene.png"), vector = Load(folder / "raster.png");
    ASSERT_EQ(pixels.width, c.width);
    ASSERT_EQ(vector.width, c.width);
    ASSERT_EQ(vector.height, c.height);
    for (const auto& [x, y] : {std::pair{0, 0}, {c.width - 1, 0}, {0, c.height - 1}, {c.width - 1, c.height - 1}}) {
        EXPECT_EQ(pixels.At(x, y), c.background);
        EXPECT_EQ(vector.At(x, y), c.background);
    }
    const std::vector<Box> cells = LabelCells(text);
    ASSERT_EQ(cells.size(), 2u);
    const auto inCell = [&](int x, int y) {
        return std::any_of(cells.begin(), cells.end(), [&](const Box& b) {
            return x >= b.left - 1 && x <= b.right && y >= b.top - 1 && y <= b.bottom;
        });
    };
    const auto painted = [&](const Picture& p, int x, int y) { return p.At(x, y) != c.background; };
    const auto inked = [&](const Picture& p, int x, int y) { return Contrast(p.At(x, y), c.background) >= 48; };
    const auto near = [&](const Picture& p, int x, int y, auto&& is) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (x + dx >= 0 && x + dx < p.width && y + dy >= 0 && y + dy < p.height && is(p, x + dx, y + dy))
                    return true;
        return false;
    };
    int paintedPixels = 0, missing = 0, extra = 0;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            if (inCell(x, y))
                continue;
            if (painted(pixels, x, y)) {
                ++paintedPixels;
                if (!near(vector, x, y, inked) && ++missing <= 5)
                    ADD_FAILURE() << "the PNG paints (" << x << ", " << y << "), the SVG nothing within a pixel";
            }
            if (inked(vector, x, y) && !near(pixels, x, y, painted) && ++extra <= 5)
                ADD_FAILURE() << "the SVG paints (" << x << ", " << y << "), the PNG nothing within a pixel";
        }
    EXPECT_GT(paintedPixels, c.width + c.height) << "the picture shows hardly anything";
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(extra, 0);
}

const VectorCase VectorCases[]{
    {"StartUp", "512x512", 512, 512, {}, 0x000000},
    {"WideAtThirtyDegrees", "600x400", 600, 400, {"--sun-degrees", "30"}, 0x000000},
    {"TallWithTheMeasuredSun", "301x500", 301, 500, {"--sun-degrees", "-135", "--solar-mass", "1.99e30"}, 0x000000},
    {"PrintAtSpringTide", "512x512", 512, 512, {"--sun-angle", "0", "--style", "print"}, 0xFFFFFF},
    {"PrintForAProjector", "1024x768", 1024, 768, {"--sun-degrees", "120", "--style", "print"}, 0xFFFFFF},
    {"PrintSmall", "120x90", 120, 90, {"--sun-degrees", "200", "--style", "print"}, 0xFFFFFF},
};

INSTANTIATE_TEST_SUITE_P(Worksheet, SvgAgainstPng, testing::ValuesIn(VectorCases),
                         [](const testing::TestParamInfo<VectorCase>& p) { return std::string(p.param.name); });

// The format: by the name's ending, or as --format says; standard output
// takes either.
TEST(Worksheet, TheFormatByNameOrOption)
{
    Scratch folder("format");
    const struct {
        std::string output;
        std::vector<std::string> format;
        bool svg;
    } cases[] = {
        {folder / "a.svg", {}, true},
        {folder / "b.SVG", {}, true},
        {folder / "c.png", {}, false},
        {folder / "d", {}, false},
        {folder / "e.svg", {"--format", "png"}, false},
        {folder / "f.png", {"--format=svg"}, true},
        {"-", {"--format", "svg"}, true},
        {"-", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        std::vector<std::string> args{"render", "--size", "64x48", "--output", c.output};
        args.insert(args.end(), c.format.begin(), c.format.end());
        const RunResult r = Tool(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string bytes = c.output == "-" ? r.out : ReadAll(c.output);
        EXPECT_EQ(bytes.starts_with("<?xml"), c.svg);
        EXPECT_EQ(bytes.starts_with("\x89PNG"), !c.svg);
        EXPECT_EQ(c.output == "-" ? r.err : r.out, "Tidenhub: 174 mm\n");
    }
}

// The lines of a trace without its colour and pen settings: the drawing.
std::string Geometry(const std::string& trace)
{
    std::string out;
    for (const std::string& line : Lines(trace))
        if (!line.starts_with("Brush.") && !line.starts_with("Pen.") && !line.starts_with("Font."))
            out += line + "\n";
    return out;
}

// The print style is the same drawing in other colours and a wider pen: dark
// lines on white, as wide as the style says; the program's own style is
// what the tool always drew.
TEST(Worksheet, ThePrintStyle)
{
    Scratch folder("print");
    for (const char* size : {"512x512", "1024x768", "100x100"}) {
        SCOPED_TRACE(size);
        const RunResult screen = Tool({"trace", "--size", size, "--sun-degrees", "30"});
        const RunResult named = Tool({"trace", "--size", size, "--sun-degrees", "30", "--style", "screen"});
        const RunResult print = Tool({"trace", "--size", size, "--sun-degrees", "30", "--style", "print"});
        ASSERT_EQ(print.status, 0) << print.err;
        EXPECT_EQ(named.out, screen.out);
        EXPECT_EQ(screen.out.find("Pen.Width"), std::string::npos);
        EXPECT_EQ(Geometry(print.out), Geometry(screen.out));
        EXPECT_EQ(print.out.rfind("Brush.Color = clWhite\nPen.Color = clWhite\n", 0), 0u) << print.out;
    }
    const struct {
        const char* size;
        int pen;
    } widths[] = {{"512x512", 3}, {"1024x768", 5}, {"2048x1536", 10}, {"100x100", 2}, {"1x1", 2}};
    for (const auto& w : widths) {
        const RunResult print = Tool({"trace", "--size", w.size, "--style", "print"});
        EXPECT_NE(print.out.find("\nPen.Width = " + std::to_string(w.pen) + "\n"), std::string::npos) << w.size;
    }

    // The default picture, byte for byte, with the style named or not.
    EXPECT_EQ(Tool({"render", "--size", "512x512", "--output", folder / "default.png"}).status, 0);
    EXPECT_EQ(Tool({"render", "--size", "512x512", "--style", "screen", "--output", folder / "screen.png"}).status, 0);
    EXPECT_EQ(ReadAll(folder / "screen.png"), ReadAll(folder / "default.png"));

    // White, and dark lines three pixels wide: where the Moon's line runs
    // from the centre, and where the water crosses the Sun's line straight up.
    ASSERT_EQ(Tool({"render", "--size", "512x512", "--style", "print", "--output", folder / "print.png"}).status, 0);
    const Picture picture = Load(folder / "print.png");
    int white = 0;
    for (const std::uint32_t pixel : picture.pixels) {
        white += pixel == 0xFFFFFF;
        const int darkest = std::max({pixel >> 16 & 0xFF, pixel >> 8 & 0xFF, pixel & 0xFF});
        EXPECT_TRUE(pixel == 0xFFFFFF || darkest <= 0x50) << std::hex << pixel;
        if (pixel != 0xFFFFFF && darkest > 0x50)
            break;
    }
    EXPECT_GT(white, 512 * 512 * 9 / 10);
    const auto column = [&](int x, int fromY, int toY) {
        std::string run;
        for (int y = fromY; y <= toY; ++y)
            run += picture.At(x, y) == 0xFFFFFF ? '.' : picture.At(x, y) == 0 ? 'B' : 'g';
        return run;
    };
    EXPECT_EQ(column(320, 250, 262), ".....ggg.....") << "the Moon's line";
    // The water at neap tide, straight up, across the Sun's line.
    EXPECT_NE(column(256, 45, 65).find("gBBBg"), std::string::npos) << column(256, 45, 65);
}

} // namespace
