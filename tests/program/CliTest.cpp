#include "Subprocess.h"
#include "tide/RK4.h"
#include "scene/Scene.h"

#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cctype>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <numbers>
#include <random>
#include <sstream>
#include <string_view>
#include <thread>

extern char** environ;

namespace {

using equitide::ProfileAngle;
using equitide::ScaledRadius;

RunResult Cli(const std::vector<std::string>& args) { return RunProgram(EQUITIDE_CLI, args); }

// A name in the tests' scratch folder, which goes with all it holds when the
// tests end.
std::string Scratch(const std::string& name)
{
    static const struct Folder {
        std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("equitide-cli-test-" + std::to_string(getpid()));
        ~Folder()
        {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } folder;
    std::filesystem::create_directories(folder.path);
    return (folder.path / name).string();
}

TEST(Cli, RangeForEachWayOfGivingTheAngle)
{
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"range"}, "Tidenhub: 174 mm\n"},
        {{"range", "--sun-angle", "0"}, "Tidenhub: 917 mm\n"},
        {{"range", "--sun-angle", "-1.5707963267948966"}, "Tidenhub: 174 mm\n"},
        {{"range", "--sun-angle=3.141592653589793"}, "Tidenhub: 917 mm\n"},
        {{"range", "--sun-degrees", "45"}, "Tidenhub: 662 mm\n"},
        {{"range", "--sun-degrees", "+180"}, "Tidenhub: 917 mm\n"},
        // Too small for a double, so it rounds to zero, as C's strtod has it.
        {{"range", "--sun-angle", "-1e-400"}, "Tidenhub: 917 mm\n"},
    };
    for (const auto& [args, expected] : cases) {
        const RunResult r = Cli(args);
        EXPECT_EQ(r.status, 0) << args.back();
        EXPECT_EQ(r.out, expected) << args.back();
        EXPECT_EQ(r.err, "") << args.back();
    }
}

// The German spreadsheets' convention: a semicolon between the fields and a
// decimal comma; read back with those two swapped, the very same doubles and
// lines as the default tables.
TEST(Cli, DecimalCommaTablesReadBackToTheSameNumbers)
{
    const std::vector<std::vector<std::string>> commands{
        {"profile", "--sun-angle", "0.785"}, {"profile"}, {"sweep", "--steps", "720"}};
    for (const auto& command : commands) {
        SCOPED_TRACE(command[0]);
        const RunResult plain = Cli(command);
        std::vector<std::string> args = command;
        args.push_back("--decimal-comma");
        const RunResult comma = Cli(args);
        ASSERT_EQ(comma.status, 0) << comma.err;
        const auto want = Lines(plain.out), got = Lines(comma.out);
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].find('.'), std::string::npos) << "a decimal point in " << got[i];
            std::string back = got[i];
            for (char& c : back)
                c = c == ';' ? ',' : c == ',' ? '.' : c;
            EXPECT_EQ(back, want[i]);
            // Every field, read as German spreadsheets read it, is the
            // default table's double.
            std::istringstream fields(got[i]), plainFields(want[i]);
            for (std::string field, plainField; std::getline(fields, field, ';') && std::getline(plainFields, plainField, ',');) {
                if (i == 0)
                    continue;
                std::replace(field.begin(), field.end(), ',', '.');
                EXPECT_EQ(std::strtod(field.c_str(), nullptr), std::strtod(plainField.c_str(), nullptr)) << got[i];
            }
        }
    }
}

TEST(Cli, ProfileMatchesTheModel)
{
    const RunResult r = Cli({"profile", "--sun-angle", "0.785"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 66u);
    EXPECT_EQ(lines[0], "k,phi,radius,scaled_radius,height_mm");
    EXPECT_EQ(lines[1].rfind("0,0,6378000,", 0), 0u);
    SunAngle = 0.785;
    TProfile profile{};
    const TTideResult tide = EvaluateTide(profile);
    double lowest = 1e9, highest = -1e9;
    for (int k = 0; k <= 64; ++k) {
        int index = -1;
        double phi = 0, radius = 0, scaled = 0, height = 0;
        ASSERT_EQ(std::sscanf(lines[std::size_t(k) + 1].c_str(), "%d,%lf,%lf,%lf,%lf", &index, &phi, &radius, &scaled,
                              &height),
                  5);
        EXPECT_EQ(index, k);
        EXPECT_EQ(phi, ProfileAngle(k));
        EXPECT_EQ(radius, profile[std::size_t(k)]);
        EXPECT_EQ(scaled, ScaledRadius(profile, tide, k));
        EXPECT_EQ(height, (scaled - EarthRadius) * 1000);
        lowest = std::min(lowest, height);
        highest = std::max(highest, height);
    }
    EXPECT_EQ(ProfileAngle(64), 6.283185307179586);
    // The heights span the tidal range that the caption shows.
    EXPECT_NEAR(highest - lowest, tide.TideRange, 1.0);
}

TEST(Cli, SweepIsTheSpringNeapCurve)
{
    const RunResult r = Cli({"sweep", "--steps", "4"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "sun_angle,tide_range_mm\n"
                     "-3.1415926535897931,917\n"
                     "-1.5707963267948966,174\n"
                     "0,917\n"
                     "1.5707963267948966,174\n"
                     "3.1415926535897931,917\n");
    const RunResult full = Cli({"sweep"});
    ASSERT_EQ(full.status, 0);
    EXPECT_EQ(Lines(full.out).size(), 362u);
}

TEST(Cli, TraceOfTheDefaultPicture)
{
    const RunResult r = Cli({"trace", "--size", "512x512"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 78u);
    const std::string head = "Brush.Color = clBlack\n"
                             "Pen.Color = clBlack\n"
                             "Rectangle(0, 0, 512, 512)\n"
                             "Pen.Color = clGray\n"
                             "Ellipse(51, 51, 462, 462)\n"
                             "MoveTo(461, 256)\n"
                             "LineTo(256, 256)\n"
                             "LineTo(256, 51)\n"
                             "Font.Color = clGray\n"
                             "TextOut(384, 248, \" Mond \")\n"
                             "TextOut(236, 171, \" Sonne \")\n"
                             "Pen.Color = clWhite\n"
                             "MoveTo(465, 256)\n"
                             "LineTo(464, 235)\n";
    EXPECT_EQ(r.out.substr(0, head.size()), head);
    int lineTos = 0;
    for (std::size_t i = 12; i < lines.size(); ++i)
        lineTos += lines[i].starts_with("LineTo(");
    EXPECT_EQ(lineTos, 64);
    EXPECT_EQ(lines.back(), "Caption = \"Tidenhub: 174 mm\"");
}

TEST(Cli, RenderWritesThePicture)
{
    const std::string file = Scratch("scene.png");
    const RunResult r = Cli({"render", "--size", "600x400", "--sun-degrees", "0", "--output", file});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Tidenhub: 917 mm\n");
    const QImage image(QString::fromStdString(file));
    ASSERT_EQ(image.size(), QSize(600, 400));
    EXPECT_EQ(image.pixel(0, 0) & 0xFFFFFF, 0x000000u);
    EXPECT_EQ(image.pixel(300, 200) & 0xFFFFFF, 0x808080u); // where the lines meet
    std::filesystem::remove(file);
}

TEST(Cli, RenderToAPlaceThatCannotBeWritten)
{
    const std::string dir = Scratch("");
    for (const std::string& file : {dir + "missing/scene.png", dir}) {
        const RunResult r = Cli({"render", "--size", "64x64", "--output", file});
        EXPECT_EQ(r.status, 1) << file;
        EXPECT_EQ(r.out, "");
        const auto lines = Lines(r.err);
        ASSERT_EQ(lines.size(), 1u) << r.err;
        EXPECT_NE(lines[0].find(file), std::string::npos) << lines[0];
    }
    EXPECT_FALSE(std::filesystem::exists(dir + "missing"));
}

TEST(Cli, BadInputIsOneLineAndStatusTwo)
{
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{}, "subcommand"},
        {{"frobnicate"}, "frobnicate"},
        {{"range", "--bogus"}, "--bogus"},
        {{"range", "extra"}, "extra"},
        {{"range", "--sun-angle", "abc"}, "--sun-angle"},
        {{"range", "--sun-angle", "1.5x"}, "--sun-angle"},
        {{"range", "--sun-angle", "nan"}, "--sun-angle"},
        {{"range", "--sun-angle", "-inf"}, "--sun-angle"},
        {{"range", "--sun-angle", "1e999"}, "--sun-angle"},
        {{"range", "--sun-angle", ""}, "--sun-angle"},
        {{"range", "--sun-angle", "0x1p3"}, "--sun-angle"},
        {{"profile", "--sun-degrees", "ninety"}, "--sun-degrees"},
        {{"range", "--sun-angle", "0", "--sun-degrees", "0"}, "--sun-"},
        {{"sweep", "--steps", "0"}, "--steps"},
        {{"sweep", "--steps", "100001"}, "--steps"},
        {{"sweep", "--steps", "12abc"}, "--steps"},
        {{"sweep", "--steps", "2.5"}, "--steps"},
        {{"trace"}, "--size"},
        {{"trace", "--size", "512"}, "--size"},
        {{"trace", "--size", "512x"}, "--size"},
        {{"trace", "--size", "16385x10"}, "--size"},
        {{"trace", "--size", "10x10x10"}, "--size"},
        {{"trace", "--size", "+5x5"}, "--size"},
        {{"render", "--size", "0x10", "--output", "x.png"}, "--size"},
        {{"render", "--size", "10x10"}, "--output"},
        {{"render", "--size", "10x10", "--output", ""}, "--output"},
        {{"-v"}, "'-v'"},
        {{"--bogus"}, "'--bogus'"},
        {{"rnage", "--sun-angle", "1"}, "'rnage'"},
        {{"--bogus", "range"}, "'--bogus'"},
        {{"range", "--sun-degrees", "6e307"}, "--sun-degrees"},
        {{"range", "--sun-degrees", "-1.7e308"}, "--sun-degrees"},
        {{"range", "--sun-angle", "+-1"}, "--sun-angle"},
        {{"range", "--sun-angle", "++1"}, "--sun-angle"},
        {{"range", "--sun-angle", "-+1"}, "--sun-angle"},
        {{"range", "--sun-angle", "--1"}, "--sun-angle"},
        {{"range", "--sun-angle"}, "--sun-angle"},
        {{"trace", "--size", "8x8", "--size", "9x9"}, "--size"},
        {{"sweep", "--steps"}, "--steps"},
    };
    for (const auto& [args, fragment] : cases) {
        const RunResult r = Cli(args);
        const std::string what = args.empty() ? "(none)" : args.back();
        EXPECT_EQ(r.status, 2) << what;
        EXPECT_EQ(r.out, "") << what;
        const auto lines = Lines(r.err);
        ASSERT_EQ(lines.size(), 1u) << what << ": " << r.err;
        EXPECT_NE(lines[0].find(fragment), std::string::npos) << what << ": " << lines[0];
        // One style for every message, the argument parser's included.
        ASSERT_EQ(lines[0].rfind("equitide-cli: ", 0), 0u) << lines[0];
        EXPECT_FALSE(std::isupper(static_cast<unsigned char>(lines[0][14]))) << lines[0];
    }
}

// What was not understood is named, with the way to the help.
TEST(Cli, UnknownArgumentsAreNamed)
{
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"-v"}, "unknown option '-v'; see 'equitide-cli --help'"},
        {{"--bogus"}, "unknown option '--bogus'; see 'equitide-cli --help'"},
        {{"range", "--bogus"}, "unknown option '--bogus'; see 'equitide-cli range --help'"},
        {{"sweep", "-v"}, "unknown option '-v'; see 'equitide-cli sweep --help'"},
        {{"rnage"}, "unknown subcommand 'rnage', expected range, profile, sweep, trace or render; see 'equitide-cli --help'"},
        {{"range", "extra"}, "unexpected argument 'extra'; see 'equitide-cli range --help'"},
        {{"range", "--sun-angle"}, "option --sun-angle needs a value; see 'equitide-cli range --help'"},
        {{"range", "--sun-angle", "1", "--sun-degrees", "2"},
         "give --sun-angle or --sun-degrees, not both; see 'equitide-cli range --help'"},
        {{"trace"}, "missing option --size WxH; see 'equitide-cli trace --help'"},
        {{}, "expected a subcommand: range, profile, sweep, trace or render; see 'equitide-cli --help'"},
    };
    for (const auto& [args, message] : cases) {
        const RunResult r = Cli(args);
        EXPECT_EQ(r.status, 2) << message;
        EXPECT_EQ(r.err, "equitide-cli: " + message + "\n");
    }
}

// A long argument is quoted to 40 characters, never cut inside a character;
// bytes that are not printable UTF-8 are shown as escapes.
TEST(Cli, QuotedArgumentsStayReadable)
{
    std::string umlauts, shifted = "a";
    for (int i = 0; i < 50; ++i) {
        umlauts += "\xC3\xA4";
        shifted += "\xC3\xA4";
    }
    const std::string forty(umlauts, 0, 80);
    const std::vector<std::pair<std::string, std::string>> cases{
        {umlauts, "'" + forty + "...'"},
        {shifted, "'a" + forty.substr(0, 78) + "...'"},
        {std::string(40, 'x'), "'" + std::string(40, 'x') + "'"},
        {std::string(41, 'x'), "'" + std::string(40, 'x') + "...'"},
        {"caf\xE9", "'caf\\xE9'"},
        {"\xC3", "'\\xC3'"},
        {"\xED\xA0\x80", "'\\xED\\xA0\\x80'"},        // a surrogate
        {"\xC0\xAF", "'\\xC0\\xAF'"},                // an overlong '/'
        {"1\x1B[2J\n", "'1\\x1B[2J\\x0A'"},           // a terminal control
    };
    for (const auto& [argument, quoted] : cases) {
        const RunResult r = Cli({"range", "--sun-angle", argument});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "equitide-cli: --sun-angle: expected a finite number, got " + quoted + "\n");
    }
}

TEST(Cli, HelpAndVersion)
{
    const RunResult help = Cli({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* command : {"range", "profile", "sweep", "trace", "render"})
        EXPECT_NE(help.out.find(command), std::string::npos) << command;
    const RunResult sub = Cli({"render", "--help"});
    EXPECT_EQ(sub.status, 0);
    EXPECT_NE(sub.out.find("--output"), std::string::npos);
    EXPECT_NE(sub.out.find("standard output"), std::string::npos);
    // The profile's help names every column and its unit.
    const RunResult profile = Cli({"profile", "--help"});
    EXPECT_EQ(profile.status, 0);
    for (const char* word : {"k ", "phi ", "radius ", "scaled_radius ", "height_mm ", "radians", "metres", "millimetres"})
        EXPECT_NE(profile.out.find(word), std::string::npos) << word;
    // Every help begins with its usage line, fits a terminal of 80 columns
    // and ends with where to report a fault.
    for (const char* command : {"", "range", "profile", "sweep", "trace", "render"}) {
        std::vector<std::string> args{"--help"};
        if (*command != '\0')
            args.insert(args.begin(), command);
        const RunResult r = Cli(args);
        EXPECT_EQ(r.out.rfind(std::string("Usage: equitide-cli") + (*command != '\0' ? " " : "") + command, 0), 0u)
            << command << ":\n" << r.out;
        for (const std::string& line : Lines(r.out))
            EXPECT_LE(line.size(), 80u) << command << ": " << line;
        EXPECT_TRUE(r.out.ends_with("\nReport a fault: see \"Reporting a fault\" in equitide's README.\n")) << command;
    }
    for (const char* command : {"range", "profile", "sweep", "trace", "render"}) {
        const RunResult own = Cli({command, "--help"});
        EXPECT_EQ(own.status, 0) << command;
        EXPECT_NE(own.out.find("Print"), std::string::npos) << command << " says what it prints";
        EXPECT_EQ(own.err, "") << command;
    }
    const RunResult version = Cli({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("equitide-cli ", 0), 0u);
    EXPECT_NE(version.out.find("\nMIT licence, copyright The equitide developers; no warranty.\n"), std::string::npos)
        << version.out;
}

} // namespace

namespace {

// Argument vectors made from pieces a user might type or a script might pass
// by mistake. Each run must give a valid result (status 0, nothing on
// standard error) or a usage error (status 2, one line on standard error,
// nothing on standard output), or status 1 with one line when a file cannot
// be written; never a crash.
TEST(Cli, GeneratedArgumentVectorsNeverCrash)
{
    std::mt19937 rng(4711);
    const auto pick = [&](const std::vector<std::string>& from) {
        return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(rng)];
    };
    const std::vector<std::string> commands{"range", "profile", "sweep", "trace", "render", "Range", "", "-", "--", "help"};
    const std::vector<std::string> options{"--sun-angle", "--sun-degrees", "--steps", "--size", "--output",
                                           "--bogus",     "-s",            "--sun-angle=", "--size=", "--steps="};
    const std::string longText(5000, '7');
    const std::string dir = Scratch("generated");
    const std::vector<std::string> values{
        "0", "1.5", "-2.5", "+3", "1e3", "1e999", "-1e999", "nan", "NaN", "inf", "-Infinity", "0x10", "1.5abc", " 1",
        "1 ", "", "--", "-", "12x12", "0x0", "1x1", "16385x1", "-1x5", "5x-1", "x", "3x", "x3", "1x2x3", "99999999999999999999",
        "100000", "100001", "0", "-0", longText, longText + "x9", "\xff\xfe", dir + "/a.png", dir + "/missing/b.png", "/"};
    for (int run = 0; run < 300; ++run) {
        std::vector<std::string> args;
        if (rng() % 8 != 0)
            args.push_back(pick(commands));
        const int extra = int(rng() % 5);
        for (int i = 0; i < extra; ++i) {
            const std::string option = pick(options);
            if (option.ends_with('='))
                args.push_back(option + pick(values));
            else {
                args.push_back(option);
                if (rng() % 5 != 0)
                    args.push_back(pick(values));
            }
        }
        const RunResult r = Cli(args);
        std::string shown;
        for (const std::string& a : args)
            shown += " '" + a.substr(0, 40) + "'";
        ASSERT_LT(r.status, 128) << "killed by a signal:" << shown;
        const auto errors = Lines(r.err);
        if (r.status == 0 && r.out.starts_with("\x89PNG")) {
            // --output -: the picture on standard output, the caption aside.
            EXPECT_EQ(errors.size(), 1u) << shown << ": " << r.err;
            EXPECT_TRUE(r.err.starts_with("Tidenhub: ")) << shown << ": " << r.err;
        } else if (r.status == 0) {
            EXPECT_TRUE(r.err.empty()) << shown << ": " << r.err;
            EXPECT_FALSE(r.out.empty()) << shown;
        } else {
            EXPECT_TRUE(r.status == 1 || r.status == 2) << "status " << r.status << ":" << shown;
            EXPECT_EQ(errors.size(), 1u) << shown << ": " << r.err;
            EXPECT_TRUE(r.out.empty()) << shown << ": " << r.out.substr(0, 200);
            if (r.status == 1) {
                EXPECT_NE(r.err.find("cannot write"), std::string::npos) << shown << ": " << r.err;
            }
        }
    }
    std::filesystem::remove_all(dir);
}

// The largest picture the tool takes is far larger than a screen: with the
// memory for its bitmap (16384 x 16384 words, 1 GiB) it is drawn, and below
// that it is refused with one clear line and no file. The address-space limit
// that each case sets in the child decides which, whatever this machine has.
// A CPU-time limit of its own ends a run that never finishes: drawing took
// 10 s of AMD EPYC's time, 86 s under qemu and 4 minutes in the sanitizers'
// debug build, and the limit is 15 minutes.
struct LargestPictureCase {
    const char* name;
    long addressSpaceKiB; // 0: no limit
    int status;
    const char* out;
    const char* err;
};

void PrintTo(const LargestPictureCase& c, std::ostream* out) { *out << c.name; }

class TheLargestPicture : public ::testing::TestWithParam<LargestPictureCase> {};

TEST_P(TheLargestPicture, Render)
{
    const LargestPictureCase& c = GetParam();
    const std::string file = Scratch(std::string(c.name) + ".png");
    std::string limits = "ulimit -t 900";
    if (c.addressSpaceKiB > 0)
        limits += " && ulimit -v " + std::to_string(c.addressSpaceKiB);
    const RunResult r = RunProgram(
        "/bin/sh", {"-c", limits + " && exec \"$0\" render --size 16384x16384 --output \"$1\"", EQUITIDE_CLI, file});
    const bool cpuLimit = r.status == 128 + SIGXCPU || r.status == 128 + SIGKILL;
    EXPECT_EQ(r.status, c.status) << r.err << (cpuLimit ? " (ended at its CPU-time limit)" : "");
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    if (c.status == 0) {
        EXPECT_EQ(QImageReader(QString::fromStdString(file)).size(), QSize(16384, 16384));
    } else {
        EXPECT_FALSE(std::filesystem::exists(file));
    }
    std::filesystem::remove(file);
}

const LargestPictureCase LargestPictureCases[]{
#ifdef EQUITIDE_SANITIZED
    // The sanitizers' shadow memory takes terabytes of address space: no
    // limit there, and the memory a test machine has.
    {"Drawn", 0, 0, "Tidenhub: 174 mm\n", ""},
#else
    // Twice the bitmap: the encoder works row by row, beside it.
    {"DrawnInTwiceItsBitmap", 2 * 1024 * 1024, 0, "Tidenhub: 174 mm\n", ""},
    {"RefusedBelowItsBitmap", 900000, 1, "", "equitide-cli: not enough memory for a bitmap of 16384 x 16384 pixels\n"},
#endif
};

INSTANTIATE_TEST_SUITE_P(Cli, TheLargestPicture, ::testing::ValuesIn(LargestPictureCases),
                         [](const ::testing::TestParamInfo<LargestPictureCase>& p) { return std::string(p.param.name); });

// A trace prints the drawing's operations and paints none of them: the
// largest pictures' traces need no memory for their pixels, and are what
// painting them gave, line for line (the lines that tell the sizes apart).
// The address-space limit, far below the 1 GiB of the largest picture's
// bitmap, is the one that once refused it.
TEST(Cli, TracesOfTheLargestPicturesNeedNoMemoryForTheirPixels)
{
    struct Case {
        const char* size;
        std::vector<std::pair<std::size_t, std::string>> lines;
    };
    const Case cases[]{
        {"16384x16384",
         {{2, "Rectangle(0, 0, 16384, 16384)"}, {4, "Ellipse(1638, 1638, 14747, 14747)"}, {5, "MoveTo(14746, 8192)"},
          {6, "LineTo(8192, 8192)"}, {7, "LineTo(8192, 1638)"}, {9, "TextOut(12288, 8184, \" Mond \")"},
          {10, "TextOut(8172, 5726, \" Sonne \")"}, {12, "MoveTo(14891, 8192)"}, {13, "LineTo(14855, 7536)"},
          {28, "LineTo(8192, 1778)"}, {44, "LineTo(1513, 8192)"}, {60, "LineTo(8192, 14606)"},
          {76, "LineTo(14891, 8192)"}}},
        {"16384x1",
         {{2, "Rectangle(0, 0, 16384, 1)"}, {4, "Ellipse(1638, 0, 14747, 2)"}, {10, "TextOut(8172, -8, \" Sonne \")"},
          {44, "LineTo(1513, 0)"}, {60, "LineTo(8192, 1)"}}},
        {"1x16384",
         {{2, "Rectangle(0, 0, 1, 16384)"}, {4, "Ellipse(0, 1638, 2, 14747)"}, {10, "TextOut(-19, 5726, \" Sonne \")"},
          {44, "LineTo(0, 8192)"}, {60, "LineTo(0, 14606)"}}},
    };
#ifdef EQUITIDE_SANITIZED
    // The sanitizers' shadow memory takes terabytes of address space.
    const std::string limits = "ulimit -t 900";
#else
    const std::string limits = "ulimit -t 900 && ulimit -v 400000";
#endif
    for (const Case& c : cases) {
        const RunResult r =
            RunProgram("/bin/sh", {"-c", limits + " && exec \"$0\" trace --size \"$1\"", EQUITIDE_CLI, c.size});
        EXPECT_EQ(r.status, 0) << c.size << ": " << r.err;
        EXPECT_EQ(r.err, "") << c.size;
        const auto lines = Lines(r.out);
        ASSERT_EQ(lines.size(), 78u) << c.size << ": " << r.out.substr(0, 200);
        for (const auto& [index, text] : c.lines)
            EXPECT_EQ(lines[index], text) << c.size << ", line " << index;
        EXPECT_EQ(lines.back(), "Caption = \"Tidenhub: 174 mm\"") << c.size;
    }
}

} // namespace

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& path, const std::string& bytes, mode_t mode)
{
    std::ofstream(path, std::ios::binary) << bytes;
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

// The names in a folder, dot files included, each with what it is: the
// listing shows a temporary left behind or a node replaced by a file.
std::string Listing(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        struct stat status {};
        lstat(entry.path().c_str(), &status);
        const char* kind = S_ISREG(status.st_mode)    ? "file"
                           : S_ISLNK(status.st_mode)  ? "link"
                           : S_ISDIR(status.st_mode)  ? "dir"
                           : S_ISFIFO(status.st_mode) ? "fifo"
                           : S_ISCHR(status.st_mode)  ? "chr"
                                                      : "other";
        names.push_back(entry.path().filename().string() + ":" + kind);
    }
    std::sort(names.begin(), names.end());
    std::string text;
    for (const std::string& name : names)
        text += name + " ";
    return text;
}

mode_t ModeOf(const fs::path& path)
{
    struct stat status {};
    lstat(path.c_str(), &status);
    return status.st_mode & 07777;
}

mode_t Umask()
{
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// A folder of its own for each case, removed with whatever is left in it.
class Folder {
public:
    explicit Folder(const std::string& name)
        : path_(fs::temp_directory_path() / ("equitide-cli-test-" + std::to_string(getpid()) + "-" + name))
    {
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~Folder() { fs::remove_all(path_); }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

const std::vector<std::string> RenderArgs{"render", "--size", "64x48", "--sun-degrees", "30", "--output"};
const std::string Caption = "Tidenhub: 800 mm\n";

// The picture every case should receive, made once into a fresh file and
// checked to be the 64 x 48 scene.
const std::string& ThePicture()
{
    static const std::string bytes = [] {
        Folder folder("reference");
        std::vector<std::string> args = RenderArgs;
        args.push_back((folder.Path() / "scene.png").string());
        const RunResult r = Cli(args);
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string png = ReadAll(folder.Path() / "scene.png");
        QImage image;
        EXPECT_TRUE(image.loadFromData(reinterpret_cast<const uchar*>(png.data()), int(png.size()), "png"));
        EXPECT_EQ(image.size(), QSize(64, 48));
        EXPECT_EQ(image.pixel(0, 0) & 0xFFFFFF, 0x000000u);
        return png;
    }();
    return bytes;
}

// A place for the picture: Make prepares it in the case's folder and returns
// the --output argument, or sets skip; Check looks at what arrived and what
// is left on disk.
struct OutputTarget {
    std::string name;
    std::function<std::string(const fs::path& dir, std::string& skip)> make;
    int status;        // 0, or 1 with the error line below
    std::string reason; // the system's reason in the error line
    std::function<void(const fs::path& dir, const RunResult& r)> check;
};

void PrintTo(const OutputTarget& target, std::ostream* out) { *out << target.name; }

bool Root() { return geteuid() == 0; }

// A reader of a FIFO on its own thread, as another program would be. The
// test keeps the FIFO open for writing as well, so that the reader never
// waits for a writer that does not come, and closes it when the tool is done:
// then the reader sees the end.
struct FifoReader {
    std::thread thread;
    std::string bytes;
    int keeper = -1;

    void Start(const fs::path& fifo)
    {
        keeper = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(keeper, 0);
        const int fd = open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        thread = std::thread([this, fd] {
            char buffer[4096];
            for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
                bytes.append(buffer, std::size_t(n));
            close(fd);
        });
    }
    void Finish()
    {
        close(keeper);
        thread.join();
    }
};

std::vector<OutputTarget> OutputTargets()
{
    const auto picture = [](const fs::path& file) { EXPECT_EQ(ReadAll(file), ThePicture()) << file; };
    auto fifo = std::make_shared<FifoReader>();
    return {
        {"NewFile", [](const fs::path& dir, std::string&) { return (dir / "scene.png").string(); }, 0, "",
         [=](const fs::path& dir, const RunResult&) {
             picture(dir / "scene.png");
             EXPECT_EQ(ModeOf(dir / "scene.png"), 0666 & ~Umask());
             EXPECT_EQ(Listing(dir), "scene.png:file ");
         }},
        {"ExistingFile",
         [](const fs::path& dir, std::string&) {
             WriteAll(dir / "scene.png", "old", 0640);
             return (dir / "scene.png").string();
         },
         0, "",
         [=](const fs::path& dir, const RunResult&) {
             picture(dir / "scene.png");
             EXPECT_EQ(ModeOf(dir / "scene.png"), 0640u);
             EXPECT_EQ(Listing(dir), "scene.png:file ");
         }},
        {"ReadOnlyFileKeepsItsMode",
         [](const fs::path& dir, std::string&) {
             WriteAll(dir / "scene.png", "old", 0444);
             return (dir / "scene.png").string();
         },
         0, "",
         [=](const fs::path& dir, const RunResult&) {
             picture(dir / "scene.png");
             EXPECT_EQ(ModeOf(dir / "scene.png"), 0444u);
         }},
        {"AnotherUsersFileKeepsOwnerAndMode",
         [](const fs::path& dir, std::string& skip) {
             if (!Root()) {
                 skip = "setting another user's owner needs root";
                 return std::string();
             }
             WriteAll(dir / "scene.png", "old", 0644);
             EXPECT_EQ(chown((dir / "scene.png").c_str(), 12345, 23456), 0);
             // After the owner, so that the change of owner cannot clear it.
             EXPECT_EQ(chmod((dir / "scene.png").c_str(), 04755), 0);
             return (dir / "scene.png").string();
         },
         0, "",
         [=](const fs::path& dir, const RunResult&) {
             picture(dir / "scene.png");
             struct stat status {};
             ASSERT_EQ(stat((dir / "scene.png").c_str(), &status), 0);
             EXPECT_EQ(status.st_uid, 12345u);
             EXPECT_EQ(status.st_gid, 23456u);
             EXPECT_EQ(status.st_mode & 07777, 04755u);
         }},
        // The name gets a new file, put in place by a rename: the other link
        // still holds the old file, as after any editor's safe save.
        {"HardLinkedFile",
         [](const fs::path& dir, std::string&) {
             WriteAll(dir / "scene.png", "old", 0644);
             fs::create_hard_link(dir / "scene.png", dir / "other.png");
             return (dir / "scene.png").string();
         },
         0, "",
         [=](const fs::path& dir, const RunResult&) {
             picture(dir / "scene.png");
             EXPECT_EQ(ReadAll(dir / "other.png"), "old");
             EXPECT_EQ(fs::hard_link_count(dir / "scene.png"), 1u);
             EXPECT_EQ(Listing(dir), "other.png:file scene.png:file ");
         }},
        {"SymbolicLinkToAFile",
         [](const fs::path& dir, std::string&) {
             WriteAll(dir / "real.png", "old", 0600);
             fs::create_symlink("real.png", dir / "link.png");
             return (dir / "link.png").string();
         },
         0, "",
         [=](const fs::path& dir, const RunResult&) {
             picture(dir / "real.png");
             EXPECT_EQ(fs::read_symlink(dir / "link.png"), "real.png");
             EXPECT_EQ(ModeOf(dir / "real.png"), 0600u);
             EXPECT_EQ(Listing(dir), "link.png:link real.png:file ");
         }},
        // A relative link from another folder, through a second link: the
        // target is replaced in its own folder.
        {"ChainOfLinksIntoAnotherFolder",
         [](const fs::path& dir, std::string&) {
             fs::create_directories(dir / "pictures");
             fs::create_directories(dir / "links");
             WriteAll(dir / "pictures" / "real.png", "old", 0644);
             fs::create_symlink("../pictures/real.png", dir / "links" / "first.png");
             fs::create_symlink("links/first.png", dir / "second.png");
             return (dir / "second.png").string();
         },
         0, "",
         [=](const fs::path& dir, const RunResult&) {
             picture(dir / "pictures" / "real.png");
             EXPECT_EQ(Listing(dir / "pictures"), "real.png:file ");
             EXPECT_EQ(Listing(dir / "links"), "first.png:link ");
             EXPECT_EQ(Listing(dir), "links:dir pictures:dir second.png:link ");
         }},
        {"LinkToAMissingFileMakesIt",
         [](const fs::path& dir, std::string&) {
             fs::create_symlink("made.png", dir / "link.png");
             return (dir / "link.png").string();
         },
         0, "",
         [=](const fs::path& dir, const RunResult&) {
             picture(dir / "made.png");
             EXPECT_EQ(Listing(dir), "link.png:link made.png:file ");
         }},
        {"LinksInACircle",
         [](const fs::path& dir, std::string&) {
             fs::create_symlink("b.png", dir / "a.png");
             fs::create_symlink("a.png", dir / "b.png");
             return (dir / "a.png").string();
         },
         1, "Too many levels of symbolic links",
         [=](const fs::path& dir, const RunResult&) { EXPECT_EQ(Listing(dir), "a.png:link b.png:link "); }},
        {"FifoWithAReader",
         [fifo](const fs::path& dir, std::string&) {
             EXPECT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
             fifo->Start(dir / "fifo");
             return (dir / "fifo").string();
         },
         0, "",
         [fifo](const fs::path& dir, const RunResult&) {
             fifo->Finish();
             EXPECT_EQ(fifo->bytes, ThePicture());
             EXPECT_EQ(Listing(dir), "fifo:fifo ");
         }},
        {"DeviceLikeDevNull",
         [](const fs::path& dir, std::string& skip) {
             if (!Root() || mknod((dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
                 skip = "making a device node needs root";
             return (dir / "null").string();
         },
         0, "",
         [](const fs::path& dir, const RunResult&) {
             struct stat status {};
             ASSERT_EQ(lstat((dir / "null").c_str(), &status), 0);
             EXPECT_TRUE(S_ISCHR(status.st_mode));
             EXPECT_EQ(status.st_rdev, makedev(1, 3));
             EXPECT_EQ(Listing(dir), "null:chr ");
         }},
        {"DeviceLikeDevFull",
         [](const fs::path& dir, std::string& skip) {
             if (!Root() || mknod((dir / "full").c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
                 skip = "making a device node needs root";
             return (dir / "full").string();
         },
         1, "No space left on device",
         [](const fs::path& dir, const RunResult&) {
             struct stat status {};
             ASSERT_EQ(lstat((dir / "full").c_str(), &status), 0);
             EXPECT_EQ(status.st_rdev, makedev(1, 7));
             EXPECT_EQ(Listing(dir), "full:chr ");
         }},
        {"Folder",
         [](const fs::path& dir, std::string&) {
             fs::create_directories(dir / "pictures");
             WriteAll(dir / "pictures" / "keep.png", "keep", 0644);
             return (dir / "pictures").string();
         },
         1, "Is a directory",
         [](const fs::path& dir, const RunResult&) {
             EXPECT_EQ(Listing(dir), "pictures:dir ");
             EXPECT_EQ(Listing(dir / "pictures"), "keep.png:file ");
             EXPECT_EQ(ReadAll(dir / "pictures" / "keep.png"), "keep");
         }},
        {"StandardOutput", [](const fs::path&, std::string&) { return std::string("-"); }, 0, "",
         [](const fs::path& dir, const RunResult& r) {
             EXPECT_EQ(r.out, ThePicture());
             EXPECT_EQ(r.err, Caption);
             EXPECT_EQ(Listing(dir), "");
         }},
        // Standard output by another name: the picture goes there, the
        // caption aside, and the file standard output is stays the file.
        {"StandardOutputByItsDeviceName", [](const fs::path&, std::string&) { return std::string("/dev/stdout"); }, 0,
         "",
         [](const fs::path& dir, const RunResult& r) {
             EXPECT_EQ(r.out, ThePicture());
             EXPECT_EQ(r.err, Caption);
             EXPECT_EQ(Listing(dir), "");
         }},
        // Links into a folder whose path is longer than the system's limit
        // for one name (22 folders of 200 letters; each link's text stays
        // within its limit): the file is replaced there all the same.
        {"LinkIntoAVeryDeepFolder",
         [](const fs::path& dir, std::string& skip) {
             const RunResult made = RunProgram("/bin/bash", {"-c", R"sh(
                 set -e; cd "$1"; top=$PWD
                 part() { printf "%0200d" 0 | tr 0 "$1"; }
                 first=""; for c in a b c d e f g h i j k; do first="$first$(part $c)/"; done
                 second=""; for c in l m n o p q r s t u v; do second="$second$(part $c)/"; done
                 mkdir -p "$first"; cd "$first"; mkdir -p "$second"; cd "$second"; echo old > real.png
                 cd "$top/$first"; ln -s "${second}real.png" middle.png
                 cd "$top"; ln -s "${first}middle.png" link.png)sh", "make", dir.string()});
             if (made.status != 0)
                 skip = "cannot make the deep folders: " + made.err;
             return (dir / "link.png").string();
         },
         0, "",
         [=](const fs::path& dir, const RunResult&) {
             const RunResult found = RunProgram("/bin/bash", {"-c", R"sh(
                 cd "$1"; for c in a b c d e f g h i j k l m n o p q r s t u v; do cd "$(printf "%0200d" 0 | tr 0 $c)"; done
                 ls -A; cat real.png)sh", "look", dir.string()});
             EXPECT_EQ(found.out, "real.png\n" + ThePicture());
             EXPECT_EQ(Listing(dir), std::string(200, 'a') + ":dir link.png:link ");
         }},
        {"NameEndingInASlash", [](const fs::path& dir, std::string&) { return (dir / "scene.png").string() + "/"; },
         1, "Is a directory", [](const fs::path& dir, const RunResult&) { EXPECT_EQ(Listing(dir), ""); }},
        {"MissingFolder", [](const fs::path& dir, std::string&) { return (dir / "missing" / "scene.png").string(); },
         1, "No such file or directory", [](const fs::path& dir, const RunResult&) { EXPECT_EQ(Listing(dir), ""); }},
        {"FileAsFolder",
         [](const fs::path& dir, std::string&) {
             WriteAll(dir / "notes", "keep", 0644);
             return (dir / "notes" / "scene.png").string();
         },
         1, "Not a directory", [](const fs::path& dir, const RunResult&) { EXPECT_EQ(ReadAll(dir / "notes"), "keep"); }},
        {"NameThatIsNotUtf8", [](const fs::path& dir, std::string&) { return (dir / "caf\xE9.png").string(); }, 0, "",
         [=](const fs::path& dir, const RunResult&) {
             picture(dir / "caf\xE9.png");
             EXPECT_EQ(Listing(dir), "caf\xE9.png:file ");
         }},
        // A small file system of the test's own, filled up: the old file
        // survives untouched and no temporary is left.
        {"FullFileSystem",
         [](const fs::path& dir, std::string& skip) {
             fs::create_directories(dir / "small");
             if (!Root() || mount("equitide-test", (dir / "small").c_str(), "tmpfs", 0, "size=64k") != 0) {
                 skip = "mounting a small file system needs root";
                 return std::string();
             }
             WriteAll(dir / "small" / "keep.png", "keep", 0644);
             std::ofstream filler(dir / "small" / "filler", std::ios::binary);
             const std::string block(4096, 'x');
             for (int i = 0; i < 64 && filler.write(block.data(), block.size()); ++i)
                 filler.flush();
             return (dir / "small" / "keep.png").string();
         },
         1, "No space left on device",
         [](const fs::path& dir, const RunResult&) {
             EXPECT_EQ(ReadAll(dir / "small" / "keep.png"), "keep");
             EXPECT_EQ(Listing(dir / "small"), "filler:file keep.png:file ");
             umount2((dir / "small").c_str(), MNT_DETACH);
         }},
    };
}

class RenderTo : public testing::TestWithParam<OutputTarget> {};

TEST_P(RenderTo, WritesOrRefusesAndKeepsWhatWasThere)
{
    const OutputTarget& target = GetParam();
    ThePicture();
    Folder folder(target.name);
    std::string skip;
    const std::string output = target.make(folder.Path(), skip);
    if (!skip.empty())
        GTEST_SKIP() << skip;
    std::vector<std::string> args = RenderArgs;
    args.push_back(output);
    const RunResult r = Cli(args);
    EXPECT_EQ(r.status, target.status) << r.err;
    if (target.status == 0) {
        const bool toStandardOutput = output == "-" || output == "/dev/stdout";
        EXPECT_EQ(r.out, toStandardOutput ? ThePicture() : Caption);
        EXPECT_EQ(r.err, toStandardOutput ? Caption : "");
    } else {
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "equitide-cli: cannot write " + output + ": " + target.reason + "\n");
    }
    target.check(folder.Path(), r);
}

INSTANTIATE_TEST_SUITE_P(Cli, RenderTo, testing::ValuesIn(OutputTargets()),
                         [](const testing::TestParamInfo<OutputTarget>& param) { return param.param.name; });

// The kernel's names of a process's own descriptors (/dev/fd/N, /dev/stderr,
// /proc/self/fd/N) stand for the caller's descriptors. One the caller did not
// open is refused, as the shell refuses it, whatever the tool holds under its
// number (its copy of standard error, the file that keeps the libraries'
// messages); standard error is the caller's, a pipe or a file.
TEST(Cli, DescriptorNamesMeanTheCallersDescriptors)
{
    ThePicture();
    Folder folder("descriptors");
    const std::string err = (folder.Path() / "err.txt").string();
    // The shell closes 3 to 9, so that none of them is the caller's, and
    // sends standard error where it is told.
    const auto run = [&](const std::string& output, bool errorToFile) {
        std::vector<std::string> args{"-c",
                                      "f=$1; shift; exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-; "
                                      "if [ -n \"$f\" ]; then exec \"$0\" \"$@\" 2>\"$f\"; else exec \"$0\" \"$@\"; fi",
                                      EQUITIDE_CLI, errorToFile ? err : ""};
        args.insert(args.end(), RenderArgs.begin(), RenderArgs.end());
        args.push_back(output);
        return RunProgram("/bin/sh", args);
    };
    for (const std::string name : {"/dev/fd/3", "/dev/fd/4", "/proc/self/fd/4", "/dev/fd/9"}) {
        SCOPED_TRACE(name);
        const RunResult r = run(name, true);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(ReadAll(err), "equitide-cli: cannot write " + name + ": Bad file descriptor\n");
    }
    const RunResult piped = run("/dev/stderr", false);
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, Caption);
    EXPECT_EQ(piped.err, ThePicture());
    const RunResult filed = run("/dev/stderr", true);
    EXPECT_EQ(filed.status, 0);
    EXPECT_EQ(filed.out, Caption);
    EXPECT_EQ(ReadAll(err), ThePicture());
    EXPECT_EQ(Listing(folder.Path()), "err.txt:file ");
}

// A name that is not valid UTF-8 is used as given, and shown with escapes.
// A file the user may not write is refused, although the folder would let
// the tool replace it: it stays as it was and nothing is left beside it. Run
// as root, the tool runs as nobody here, since root may write any file.
TEST(Cli, FileTheUserMayNotWriteIsRefused)
{
    Folder folder("not-writable");
    const fs::path file = folder.Path() / "scene.png";
    WriteAll(file, "old", 0444);
    ASSERT_EQ(chmod(folder.Path().c_str(), 0777), 0);
    std::vector<std::string> command{EQUITIDE_CLI, "render", "--size", "8x8", "--output", file.string()};
    std::string program = EQUITIDE_CLI;
    if (Root()) {
        command.insert(command.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups"});
        program = "/usr/bin/setpriv";
    } else {
        command.erase(command.begin());
    }
    const RunResult r = RunProgram(program, command);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "equitide-cli: cannot write " + file.string() + ": Permission denied\n");
    EXPECT_EQ(ReadAll(file), "old");
    EXPECT_EQ(Listing(folder.Path()), "scene.png:file ");
}

// A name in a message shows as one readable line that means what it says:
// bytes that are not UTF-8 and the bidirectional controls, which would turn
// what the terminal shows after them around, are escaped; other letters stay.
// A file the user may write where it cannot be replaced is rewritten in
// place, as the shell's redirection rewrites it: the same file, now the
// picture. That is a folder the user may not write, and a sticky folder
// (such as /tmp) of another user's, where the kernel lets only the file's and
// the folder's owners take the name away. Run as root, the tool runs as
// nobody here.
TEST(Cli, AWritableFileThatCannotBeReplacedIsRewritten)
{
    if (!Root())
        GTEST_SKIP() << "files and folders of other users need root";
    constexpr uid_t Daemon = 1;
    const struct {
        const char* name;
        uid_t folderOwner;
        mode_t folderMode;
        uid_t fileOwner;
        mode_t fileMode;
    } cases[] = {
        {"a folder the user may not write", 0, 0755, 65534, 0644},
        {"another user's sticky folder", Daemon, 01777, Daemon, 0666},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder("not-replaceable");
        const fs::path file = folder.Path() / "scene.png";
        WriteAll(file, std::string(5000, 'x'), c.fileMode);
        ASSERT_EQ(chmod(file.c_str(), c.fileMode), 0);
        ASSERT_EQ(chown(file.c_str(), c.fileOwner, c.fileOwner), 0);
        ASSERT_EQ(chown(folder.Path().c_str(), c.folderOwner, c.folderOwner), 0);
        ASSERT_EQ(chmod(folder.Path().c_str(), c.folderMode), 0);
        struct stat before {};
        ASSERT_EQ(stat(file.c_str(), &before), 0);
        // The shell's redirection, on a copy of the setting, rewrites it.
        const RunResult shell = RunProgram("/usr/bin/setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups",
                                                                "/bin/sh", "-c", "printf hi >> \"$1\"", "sh",
                                                                file.string()});
        EXPECT_EQ(shell.status, 0) << shell.err;
        std::vector<std::string> args{"--reuid=65534", "--regid=65534", "--clear-groups", EQUITIDE_CLI};
        args.insert(args.end(), RenderArgs.begin(), RenderArgs.end());
        args.push_back(file.string());
        const RunResult r = RunProgram("/usr/bin/setpriv", args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, Caption);
        EXPECT_EQ(ReadAll(file), ThePicture());
        struct stat after {};
        ASSERT_EQ(stat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_uid, c.fileOwner);
        EXPECT_EQ(Listing(folder.Path()), "scene.png:file ");
    }
}

TEST(Cli, NamesInAMessageAreEscaped)
{
    const struct {
        const char* folder;
        const char* shown;
    } cases[] = {
        {"caf\xE9", "caf\\xE9"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"a\xE2\x80\xAEgnp.exe", "a\\u202Egnp.exe"},
        {"\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD", "\\u202A\\u202B\\u202C\\u202D"},
        {"\xE2\x81\xA6x\xE2\x81\xA7y\xE2\x81\xA8z\xE2\x81\xA9", "\\u2066x\\u2067y\\u2068z\\u2069"},
        // The characters just outside the two ranges stay as they are.
        {"\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA", "\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA"},
    };
    Folder folder("escaped");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        std::vector<std::string> args = RenderArgs;
        args.push_back((folder.Path() / c.folder / "scene.png").string());
        const RunResult r = Cli(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "equitide-cli: cannot write " + (folder.Path() / c.shown / "scene.png").string()
                             + ": No such file or directory\n");
    }
}

#ifndef EQUITIDE_SANITIZED
// Told to be talkative, Qt and its plugins still print nothing on the tool's
// standard error, at start, during the drawing and at exit. (Under the
// sanitizers the tool leaves standard error to their reports.)
TEST(Cli, LibrariesStayOffStandardError)
{
    Folder folder("talkative");
    const std::string file = (folder.Path() / "scene.png").string();
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"trace", "--size", "64x48", "--sun-degrees", "30"}, ""},
        {{"render", "--size", "64x48", "--sun-degrees", "30", "--output", file}, ""},
        {{"render", "--size", "64x48", "--sun-degrees", "30", "--output", "-"}, Caption},
    };
    for (const auto& [args, err] : cases) {
        std::vector<std::string> shell{"-c", "QT_LOGGING_RULES='*=true' QT_DEBUG_PLUGINS=1 exec \"$0\" \"$@\"", EQUITIDE_CLI};
        shell.insert(shell.end(), args.begin(), args.end());
        const RunResult r = RunProgram("/bin/sh", shell);
        EXPECT_EQ(r.status, 0) << args.back();
        EXPECT_EQ(r.err, err) << args.back();
    }
}
#endif

// The tool needs no window system: with none reachable, a platform named
// that does not exist and Qt's plugins sent where there are none (a qt.conf
// beside a copy of the tool), it draws as ever.
TEST(Cli, NoWindowSystemIsNeeded)
{
    Folder folder("no-plugins");
    const fs::path tool = folder.Path() / "equitide-cli";
    fs::copy_file(EQUITIDE_CLI, tool);
    std::ofstream(folder.Path() / "qt.conf") << "[Paths]\nPlugins=" << (folder.Path() / "none").string() << "\n";
    const std::string file = (folder.Path() / "scene.png").string();
    const RunResult r = RunProgram("/usr/bin/env", {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM=none",
                                                    tool.string(), "render", "--size", "64x48", "--sun-degrees",
                                                    "30", "--output", file});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, Caption);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadAll(file), ThePicture());
}

// Every subcommand, and the help and version texts, check their writes to
// standard output and its close.
TEST(Cli, StandardOutputThatCannotBeWritten)
{
    Folder folder("stdout");
    const std::string file = (folder.Path() / "scene.png").string();
    const std::vector<std::vector<std::string>> commands{
        {"range"},
        {"profile"},
        {"sweep"},
        {"trace", "--size", "64x48"},
        {"render", "--size", "64x48", "--output", "-"},
        {"render", "--size", "64x48", "--output", file},
        {"--help"},
        {"render", "--help"},
        {"--version"},
    };
    const std::vector<std::pair<StandardOutput, std::string>> places{
        {{StandardOutput::Path, "/dev/full", -1}, "No space left on device"},
        {{StandardOutput::Closed, "", -1}, "Bad file descriptor"},
    };
    for (const auto& [place, reason] : places)
        for (const auto& args : commands) {
            const RunResult r = RunProgram(EQUITIDE_CLI, args, place);
            EXPECT_EQ(r.status, 1) << args[0] << " " << reason;
            EXPECT_EQ(r.err, "equitide-cli: cannot write standard output: " + reason + "\n") << args[0];
        }
}

// A reader that stops early ends the program quietly, as it ends the usual
// tools: by SIGPIPE, with nothing on standard error.
TEST(Cli, ReaderThatStopsEarly)
{
    const std::vector<std::pair<std::vector<std::string>, std::size_t>> cases{
        {{"sweep", "--steps", "100000"}, 0},
        {{"render", "--size", "2048x2048", "--output", "-"}, 8},
    };
    for (const auto& [args, bytes] : cases) {
        int ends[2];
        ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
        // A pipe smaller than the output, so that the writer is still
        // writing when the reader goes.
        ASSERT_GE(fcntl(ends[1], F_SETPIPE_SZ, 4096), 0);
        std::string head;
        // Reads one line, or the given number of bytes, and goes.
        std::thread reader([&, read_end = ends[0], bytes = bytes] {
            char c = 0;
            while (read(read_end, &c, 1) == 1) {
                head += c;
                if (bytes == 0 ? c == '\n' : head.size() == bytes)
                    break;
            }
            close(read_end);
        });
        const RunResult r = RunProgram(EQUITIDE_CLI, args, {StandardOutput::Descriptor, "", ends[1]});
        close(ends[1]);
        reader.join();
        EXPECT_EQ(r.status, 128 + SIGPIPE) << args[0] << ": " << r.err;
        EXPECT_EQ(r.err, "") << args[0];
        EXPECT_EQ(head, bytes == 0 ? std::string("sun_angle,tide_range_mm\n") : std::string("\x89PNG\r\n\x1A\n", 8));
    }
}


// The kernel's rules for links and files in shared sticky folders, switched
// on for the time of a test (as on a stock system) and put back afterwards.
// What keeps the kernel from protecting sticky folders, or "": the tests read
// fs.protected_symlinks and fs.protected_regular and never set them, since
// they are the whole machine's; distributions turn both on, and CI sets them
// for its run.
std::string MissingKernelProtection()
{
    for (const char* name : {"protected_symlinks", "protected_regular"}) {
        const std::string value = ReadAll(std::string("/proc/sys/fs/") + name);
        if (value.empty())
            return std::string("fs.") + name + " cannot be read";
        if (std::atoi(value.c_str()) < 1)
            return std::string("fs.") + name + " is 0 (sysctl -w fs." + name + "=1 turns it on)";
    }
    return "";
}

constexpr uid_t Nobody = 65534;

// Runs what as the user nobody in a child process; returns its exit status.
int AsNobody(const std::function<bool()>& what)
{
    const pid_t child = fork();
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setresgid(Nobody, Nobody, Nobody) != 0
            || setresuid(Nobody, Nobody, Nobody) != 0)
            _exit(3);
        _exit(what() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A sticky folder that everyone may write, as /tmp is, and a folder of
// root's own beside it that holds what an attacker would like overwritten.
struct SharedFolder {
    Folder folder{"shared"};
    fs::path shared = folder.Path() / "shared";
    fs::path own = folder.Path() / "own";
    SharedFolder()
    {
        fs::create_directories(shared);
        fs::create_directories(own);
        EXPECT_EQ(chmod(shared.c_str(), 01777), 0);
        WriteAll(own / "secret", "secret", 0644);
    }
};

// A link or a file planted in a shared folder by another user is refused by
// the tool exactly where the shell's redirection is refused, with the same
// reason, and nothing anywhere changes; where the kernel allows, both write.
TEST(Cli, PlantedLinksInASharedFolderAreRefusedAsByTheShell)
{
    if (!Root())
        GTEST_SKIP() << "planting as another user needs root";
    if (const std::string missing = MissingKernelProtection(); !missing.empty())
        GTEST_SKIP() << missing;
    struct Case {
        const char* name;
        // Prepares the shared folder; returns the name to write, relative
        // to it, or "" when the preparation failed.
        std::function<std::string(const SharedFolder&)> plant;
        bool refused;
        const char* written; // where an allowed write lands, relative to the top
    };
    const auto planted = [](const fs::path& target, const fs::path& link) {
        return AsNobody([&] { return symlink(target.c_str(), link.c_str()) == 0; }) == 0;
    };
    const std::vector<Case> cases{
        {"another user's link to root's file",
         [&](const SharedFolder& f) { return planted(f.own / "secret", f.shared / "scene.png") ? "scene.png" : ""; },
         true, ""},
        {"another user's link to a missing file",
         [&](const SharedFolder& f) { return planted(f.own / "made.png", f.shared / "scene.png") ? "scene.png" : ""; },
         true, ""},
        {"another user's file",
         [](const SharedFolder& f) {
             return AsNobody([&] { return creat((f.shared / "scene.png").c_str(), 0666) >= 0; }) == 0 ? "scene.png"
                                                                                                      : "";
         },
         true, ""},
        {"root's own link to root's file",
         [](const SharedFolder& f) {
             fs::create_symlink(f.own / "secret", f.shared / "scene.png");
             return "scene.png";
         },
         false, "own/secret"},
        {"root's own file", [](const SharedFolder& f) {
             WriteAll(f.shared / "scene.png", "old", 0644);
             return "scene.png";
         },
         false, "shared/scene.png"},
        {"a new name", [](const SharedFolder&) { return "scene.png"; }, false, "shared/scene.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The shell first, on a setting of its own.
        int shell = 0;
        std::string shellReason;
        {
            SharedFolder f;
            const std::string name = c.plant(f);
            ASSERT_NE(name, "");
            const RunResult r = RunProgram("/bin/sh", {"-c", "printf hi > \"$1\"", "sh", (f.shared / name).string()});
            shell = r.status;
            if (const std::size_t colon = r.err.rfind(": "); colon != std::string::npos)
                shellReason = r.err.substr(colon + 2);
        }
        EXPECT_EQ(shell != 0, c.refused) << shellReason;
        SharedFolder f;
        const std::string name = c.plant(f);
        ASSERT_NE(name, "");
        const std::string sharedBefore = Listing(f.shared), ownBefore = Listing(f.own);
        const fs::path output = f.shared / name;
        std::vector<std::string> args = RenderArgs;
        args.push_back(output.string());
        const RunResult r = Cli(args);
        if (c.refused) {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "equitide-cli: cannot write " + output.string() + ": " + shellReason);
            EXPECT_EQ(Listing(f.shared), sharedBefore);
            EXPECT_EQ(Listing(f.own), ownBefore);
            EXPECT_EQ(ReadAll(f.own / "secret"), "secret");
        } else {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(ReadAll(f.folder.Path() / c.written), ThePicture());
            EXPECT_EQ(Listing(f.shared), sharedBefore.empty() ? "scene.png:file " : sharedBefore);
        }
    }
}

// Another user swaps the name in a shared folder between a link to root's
// file, a file of its own and nothing, as fast as it can, while root renders
// to it again and again: whatever the timing, root's file is never touched.
// The race goes on until enough of it has happened, however slow the
// machine: 3 s and 20 renders at the least, among them one refused because
// the other user's link or file stood at the name and one written where the
// name was free. The 600 s limit only keeps a race that makes no progress
// from running forever.
TEST(Cli, ALinkSwappedInDuringARenderCannotRedirectIt)
{
    if (!Root())
        GTEST_SKIP() << "planting as another user needs root";
    if (const std::string missing = MissingKernelProtection(); !missing.empty())
        GTEST_SKIP() << missing;
    SharedFolder f;
    struct stat before {};
    ASSERT_EQ(stat((f.own / "secret").c_str(), &before), 0);
    const fs::path name = f.shared / "scene.png";
    const std::string secret = (f.own / "secret").string(), link = (f.shared / ".link").string(),
                      file = (f.shared / ".file").string();
    // Shared with the attacker's process: when to stop, and how many rounds
    // it has made.
    struct Race {
        std::atomic<bool> stop{false};
        std::atomic<long> rounds{0};
    };
    static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<long>::is_always_lock_free);
    void* shared = mmap(nullptr, sizeof(Race), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    Race* race = new (shared) Race;
    const pid_t test = getpid();
    const pid_t attacker = fork();
    if (attacker == 0) {
        if (setgroups(0, nullptr) != 0 || setresgid(Nobody, Nobody, Nobody) != 0
            || setresuid(Nobody, Nobody, Nobody) != 0)
            _exit(3);
        // Ends with the test, should the test end before it says stop. (Set
        // after the change of user, which clears it.)
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != test)
            _exit(4);
        while (!race->stop.load()) {
            // A link that could not take the name (root's picture held it)
            // goes, so that the next round can make it again.
            unlink(link.c_str());
            if (symlink(secret.c_str(), link.c_str()) != 0)
                continue;
            rename(link.c_str(), name.c_str());
            close(creat(file.c_str(), 0666));
            rename(file.c_str(), name.c_str());
            unlink(name.c_str());
            ++race->rounds;
        }
        _exit(0);
    }
    ASSERT_GT(attacker, 0);
    int renders = 0, written = 0, refused = 0;
    std::vector<std::string> args = RenderArgs;
    args[2] = "8x8";
    args.push_back(name.string());
    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [&] { return std::chrono::steady_clock::now() - start; };
    const auto enough = [&] {
        return elapsed() >= std::chrono::seconds(3) && renders >= 20 && written > 0 && refused > 0;
    };
    while (!enough() && elapsed() < std::chrono::seconds(600)) {
        const RunResult r = Cli(args);
        EXPECT_TRUE(r.status == 0 || r.status == 1) << r.status << " " << r.err;
        ++renders;
        written += r.status == 0;
        refused += r.status == 1;
        // A picture that landed is root's: the attacker can no longer move
        // it, so it goes for the next round.
        struct stat landed {};
        if (lstat(name.c_str(), &landed) == 0 && landed.st_uid == 0)
            unlink(name.c_str());
    }
    race->stop = true;
    int status = 0;
    waitpid(attacker, &status, 0);
    EXPECT_EQ(status, 0);
    const std::string progress = std::to_string(renders) + " renders, " + std::to_string(written) + " written, "
                                 + std::to_string(refused) + " refused, " + std::to_string(race->rounds.load())
                                 + " rounds of the attacker's";
    EXPECT_TRUE(enough()) << progress;
    munmap(shared, sizeof(Race));
    struct stat after {};
    ASSERT_EQ(stat((f.own / "secret").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(ReadAll(f.own / "secret"), "secret");
    EXPECT_EQ(Listing(f.own), "secret:file ");
}

// Started as a user starts it, with the pid at hand for a signal.
pid_t Spawn(const std::vector<std::string>& args)
{
    std::vector<char*> argv{const_cast<char*>(EQUITIDE_CLI)};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    posix_spawn(&pid, EQUITIDE_CLI, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// What inotify reports of a folder, from the watch's start on, read as the
// test asks.
class FolderWatch {
public:
    FolderWatch(const fs::path& folder, std::uint32_t mask)
        : fd_(inotify_init1(IN_CLOEXEC | IN_NONBLOCK))
    {
        if (fd_ >= 0 && inotify_add_watch(fd_, folder.c_str(), mask) < 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~FolderWatch()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    using Wanted = std::function<bool(std::uint32_t mask, std::string_view name)>;

    // Returns once an event that wanted accepts has come: true; false when
    // the folder cannot be watched or process pid ended before (it is left
    // to the caller to collect).
    bool WaitFor(pid_t pid, const Wanted& wanted)
    {
        while (fd_ >= 0 && pid > 0) {
            if (Seen(wanted))
                return true;
            siginfo_t ended {};
            if (waitid(P_PID, id_t(pid), &ended, WEXITED | WNOHANG | WNOWAIT) != 0 || ended.si_pid == pid)
                return Seen(wanted);
            pollfd ready{fd_, POLLIN, 0};
            poll(&ready, 1, 100); // also looks at the process now and then
        }
        return false;
    }

    // Whether an event that wanted accepts is among those come so far.
    bool Seen(const Wanted& wanted)
    {
        alignas(inotify_event) char events[4096];
        bool seen = false;
        for (ssize_t n; fd_ >= 0 && (n = read(fd_, events, sizeof events)) > 0;)
            for (char* at = events; at < events + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                seen = seen || (event->len > 0 && wanted(event->mask, event->name));
                at += sizeof(inotify_event) + event->len;
            }
        return seen;
    }

private:
    int fd_;
};

// Started as Spawn starts it; returns once watch has seen an event that
// wanted accepts, or -1 (the process collected) when the tool ended before
// or the folder cannot be watched.
pid_t SpawnUntil(FolderWatch& watch, const std::vector<std::string>& args, const FolderWatch::Wanted& wanted)
{
    const pid_t pid = Spawn(args);
    if (pid > 0 && !watch.WaitFor(pid, wanted)) {
        waitpid(pid, nullptr, 0);
        return -1;
    }
    return pid;
}

bool TemporaryMade(std::uint32_t mask, std::string_view name)
{
    return (mask & IN_CREATE) != 0 && name.starts_with(".scene.png.");
}

// A render of a large picture, sent signal as soon as inotify reports its
// temporary: true when the signal came first, and the process ended by it
// with the old file whole and nothing beside it; false when the tool
// finished first, with the new picture whole in its place.
bool SignalledWhileWriting(int signal)
{
    Folder folder("interrupted");
    WriteAll(folder.Path() / "scene.png", "old", 0644);
    const std::vector<std::string> args{"render", "--size", "2048x2048", "--output",
                                        (folder.Path() / "scene.png").string()};
    FolderWatch watch(folder.Path(), IN_CREATE);
    const pid_t pid = SpawnUntil(watch, args, TemporaryMade);
    if (pid <= 0) {
        ADD_FAILURE() << "the tool made no temporary";
        return false;
    }
    kill(pid, signal);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(Listing(folder.Path()), "scene.png:file ");
    const std::string bytes = ReadAll(folder.Path() / "scene.png");
    if (bytes == "old") {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        return true;
    }
    EXPECT_TRUE(bytes.starts_with("\x89PNG") && bytes.ends_with(std::string("IEND\xAE\x42\x60\x82", 8)))
        << bytes.size();
    return false;
}

// SIGINT, SIGTERM and SIGHUP while a large picture is drawn, and while its
// file is written: the process ends by the signal, the folder holds exactly
// the old file with its old bytes, and no temporary is left. Each signal
// follows a step of the tool's that inotify reports, never a guess at how
// long the tool takes; where the tool got further before the signal came,
// its result is checked all the same and the case is tried again.
TEST(Cli, AnInterruptedRenderLeavesNothingBehind)
{
    const std::vector<std::string> size{"render", "--size", "2048x2048", "--output"};
    // The new picture, whole, where the tool finished before the signal came.
    const auto whole = [](const std::string& bytes) {
        EXPECT_TRUE(bytes.starts_with("\x89PNG") && bytes.ends_with(std::string("IEND\xAE\x42\x60\x82", 8)))
            << bytes.size();
    };
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        // While drawing: the signal follows the tool's look at its place,
        // which comes before the drawing (the old file opened). It counts
        // when no temporary was made before the tool ended; nothing has
        // been made then.
        bool whileDrawing = false;
        for (int attempt = 0; attempt < 30 && !whileDrawing; ++attempt) {
            Folder folder("interrupted");
            WriteAll(folder.Path() / "scene.png", "old", 0644);
            std::vector<std::string> args = size;
            args.push_back((folder.Path() / "scene.png").string());
            FolderWatch watch(folder.Path(), IN_OPEN | IN_CREATE);
            const pid_t pid = SpawnUntil(watch, args, [](std::uint32_t mask, std::string_view name) {
                return (mask & IN_OPEN) != 0 && name == "scene.png";
            });
            ASSERT_GT(pid, 0);
            kill(pid, signal);
            int status = 0;
            waitpid(pid, &status, 0);
            EXPECT_EQ(Listing(folder.Path()), "scene.png:file ");
            const std::string bytes = ReadAll(folder.Path() / "scene.png");
            if (!watch.Seen(TemporaryMade)) {
                EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
                EXPECT_EQ(bytes, "old");
                whileDrawing = true;
            } else if (bytes == "old") {
                EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
            } else {
                whole(bytes);
            }
        }
        EXPECT_TRUE(whileDrawing);
        // While writing: the signal follows the temporary's creation. The
        // tool may finish first; then the new picture is there in full. It
        // is tried until the signal comes first, fewer times on an idle
        // machine than on a busy one; the limit of 100 tries is there for a
        // tool that never lets the signal in.
        bool interrupted = false;
        for (int attempt = 0; attempt < 100 && !interrupted; ++attempt)
            interrupted = SignalledWhileWriting(signal);
        EXPECT_TRUE(interrupted);
        // Through a link to a missing file: the file that the link names is
        // made when the picture is written, and a signal then takes it away
        // again with the temporary.
        for (int attempt = 0; attempt < 3; ++attempt) {
            Folder folder("interrupted-link");
            fs::create_symlink("made.png", folder.Path() / "link.png");
            std::vector<std::string> args = size;
            args.push_back((folder.Path() / "link.png").string());
            FolderWatch watch(folder.Path(), IN_CREATE);
            const pid_t pid =
                SpawnUntil(watch, args, [](std::uint32_t, std::string_view name) { return name == "made.png"; });
            ASSERT_GT(pid, 0);
            kill(pid, signal);
            int status = 0;
            waitpid(pid, &status, 0);
            const std::string listing = Listing(folder.Path());
            if (listing == "link.png:link ") {
                EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
            } else {
                // The picture was in place before the signal came: all of it.
                EXPECT_EQ(listing, "link.png:link made.png:file ");
                whole(ReadAll(folder.Path() / "made.png"));
            }
        }
    }
}

// The other signals whose usual action ends the tool, while its file is
// written: the temporary goes with the process, and the old file stays. A
// file-size limit is no signal to the user: one line, status 1, the old
// file whole.
TEST(Cli, EveryEndingSignalAndAFileSizeLimitLeaveTheOldFile)
{
    // No core file from SIGQUIT in the test's folder.
    rlimit core{};
    getrlimit(RLIMIT_CORE, &core);
    const rlimit noCore{0, core.rlim_max};
    setrlimit(RLIMIT_CORE, &noCore);
    for (const int signal : {SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGRTMIN + 1}) {
        SCOPED_TRACE(strsignal(signal));
        // The signal follows the temporary's creation, seen by inotify; the
        // tool may finish first, and is then tried again (the limit is for a
        // tool that never lets the signal in).
        bool interrupted = false;
        for (int attempt = 0; attempt < 100 && !interrupted; ++attempt)
            interrupted = SignalledWhileWriting(signal);
        EXPECT_TRUE(interrupted);
    }
    setrlimit(RLIMIT_CORE, &core);

    Folder folder("file-size-limit");
    const fs::path old = folder.Path() / "old.png";
    WriteAll(old, "old", 0644);
    const RunResult r = RunProgram("/bin/sh", {"-c", "ulimit -f 4 && exec \"$0\" \"$@\"", EQUITIDE_CLI, "render",
                                               "--size", "3000x3000", "--output", old.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "equitide-cli: cannot write " + old.string() + ": File too large\n");
    EXPECT_EQ(Listing(folder.Path()), "old.png:file ");
    EXPECT_EQ(ReadAll(old), "old");
}

// The cells of a flat spreadsheet's first table, row by row: each cell's
// type and its value (a number's office:value, a text's paragraph), a cell
// repeated across columns as often as it stands for.
struct SheetCell {
    std::string type, value;
};

std::string Attribute(const std::string& tag, const std::string& name)
{
    const std::string key = " " + name + "=\"";
    const std::size_t at = tag.find(key);
    if (at == std::string::npos)
        return "";
    const std::size_t from = at + key.size();
    return tag.substr(from, tag.find('"', from) - from);
}

std::vector<std::vector<SheetCell>> SheetRows(const std::string& sheet)
{
    std::vector<std::vector<SheetCell>> rows;
    for (std::size_t row = sheet.find("<table:table-row"); row != std::string::npos;
         row = sheet.find("<table:table-row", row + 1)) {
        const std::size_t rowEnd = sheet.find("</table:table-row>", row);
        std::vector<SheetCell>& cells = rows.emplace_back();
        for (std::size_t cell = sheet.find("<table:table-cell", row); cell < rowEnd;
             cell = sheet.find("<table:table-cell", cell + 1)) {
            const std::string tag = sheet.substr(cell, sheet.find('>', cell) - cell);
            SheetCell c{Attribute(tag, "office:value-type"), Attribute(tag, "office:value")};
            if (c.type == "string") {
                const std::size_t text = sheet.find("<text:p>", cell) + 8;
                c.value = sheet.substr(text, sheet.find('<', text) - text);
            }
            const std::string repeated = Attribute(tag, "table:number-columns-repeated");
            for (int n = repeated.empty() ? 1 : std::stoi(repeated); n > 0; --n)
                cells.push_back(c);
        }
    }
    return rows;
}

std::vector<std::string> Fields(const std::string& line, char separator)
{
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, separator);)
        fields.push_back(field);
    return fields;
}

// LibreOffice set to German (language 1031) reads such a table as numbers:
// converted to a flat spreadsheet, the header is text and every other cell
// the number the tool wrote (LibreOffice keeps 15 significant digits), none
// misread as text, a date or a number with thousands separators.
// LibreOffice comes with the test set of scripts/install-deps; on a machine
// without it on purpose, EQUITIDE_WITHOUT_LIBREOFFICE=1 skips the test.
TEST(Cli, GermanLibreOfficeReadsTheDecimalCommaTableAsNumbers)
{
    const char* soffice = nullptr;
    for (const char* candidate : {"/usr/bin/soffice", "/usr/bin/libreoffice"})
        if (access(candidate, X_OK) == 0)
            soffice = candidate;
    if (soffice == nullptr) {
        const char* without = std::getenv("EQUITIDE_WITHOUT_LIBREOFFICE");
        if (without != nullptr && std::string(without) == "1")
            GTEST_SKIP() << "LibreOffice is not installed, and EQUITIDE_WITHOUT_LIBREOFFICE=1 says so";
        FAIL() << "LibreOffice is not installed (Debian's libreoffice-calc-nogui, in scripts/install-deps test); "
                  "EQUITIDE_WITHOUT_LIBREOFFICE=1 skips this test";
    }
    Folder folder("libreoffice");
    const fs::path table = folder.Path() / "profile.csv";
    std::ofstream(table).close();
    const RunResult r = RunProgram(EQUITIDE_CLI, {"profile", "--decimal-comma"}, {StandardOutput::Path, table.string(), -1});
    ASSERT_EQ(r.status, 0) << r.err;
    const RunResult converted = RunProgram(
        soffice, {"-env:UserInstallation=file://" + (folder.Path() / "user").string(), "--headless",
                  "--infilter=CSV:59,34,76,1,,1031", "--convert-to", "fods", "--outdir", folder.Path().string(),
                  table.string()});
    ASSERT_EQ(converted.status, 0) << converted.err;
    const std::vector<std::vector<SheetCell>> rows = SheetRows(ReadAll(folder.Path() / "profile.fods"));
    const std::vector<std::string> lines = Lines(ReadAll(table));
    ASSERT_EQ(lines.size(), 66u);
    ASSERT_EQ(rows.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::vector<std::string> fields = Fields(lines[i], ';');
        ASSERT_EQ(rows[i].size(), fields.size()) << "row " << i + 1;
        for (std::size_t j = 0; j < fields.size(); ++j) {
            const SheetCell& cell = rows[i][j];
            if (i == 0) {
                EXPECT_EQ(cell.type, "string") << fields[j];
                EXPECT_EQ(cell.value, fields[j]);
                continue;
            }
            std::string number = fields[j];
            std::replace(number.begin(), number.end(), ',', '.');
            const double want = std::strtod(number.c_str(), nullptr);
            ASSERT_EQ(cell.type, "float")
                << "row " << i + 1 << ": " << fields[j] << " read as " << cell.type << " " << cell.value;
            EXPECT_NEAR(std::strtod(cell.value.c_str(), nullptr), want, 1e-14 * std::fabs(want))
                << "row " << i + 1 << ": " << fields[j];
        }
    }
}

// A full disk under standard output: the table stops with one line, never
// with a cut-off file and status 0.
TEST(Cli, StandardOutputOnAFullFileSystem)
{
    if (!Root())
        GTEST_SKIP() << "mounting a small file system needs root";
    Folder folder("fullstdout");
    const fs::path small = folder.Path() / "small";
    fs::create_directories(small);
    if (mount("equitide-test", small.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "no tmpfs: " << std::strerror(errno);
    std::ofstream(small / "sweep.csv").close();
    const RunResult r = RunProgram(EQUITIDE_CLI, {"sweep", "--steps", "100000"},
                                   {StandardOutput::Path, (small / "sweep.csv").string(), -1});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "equitide-cli: cannot write standard output: No space left on device\n");
    umount2(small.c_str(), MNT_DETACH);
}

} // namespace
