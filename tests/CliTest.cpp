#include "Subprocess.h"
#include "tide/RK4.h"
#include "window/Scene.h"

#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <random>

namespace {

using equitide::ProfileAngle;
using equitide::ScaledRadius;

RunResult Cli(const std::vector<std::string>& args) { return RunProgram(EQUITIDE_CLI, args); }

std::string Scratch(const std::string& name)
{
    const auto dir = std::filesystem::temp_directory_path() / ("equitide-cli-test-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    return (dir / name).string();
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
    };
    for (const auto& [args, expected] : cases) {
        const RunResult r = Cli(args);
        EXPECT_EQ(r.status, 0) << args.back();
        EXPECT_EQ(r.out, expected) << args.back();
        EXPECT_EQ(r.err, "") << args.back();
    }
}

TEST(Cli, ProfileMatchesTheModel)
{
    const RunResult r = Cli({"profile", "--sun-angle", "0.785"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 66u);
    EXPECT_EQ(lines[0], "k,phi,radius,scaled_radius");
    EXPECT_EQ(lines[1].rfind("0,0,6378000,", 0), 0u);
    SunAngle = 0.785;
    TProfile profile{};
    const TTideResult tide = EvaluateTide(profile);
    for (int k = 0; k <= 64; ++k) {
        int index = -1;
        double phi = 0, radius = 0, scaled = 0;
        ASSERT_EQ(std::sscanf(lines[std::size_t(k) + 1].c_str(), "%d,%lf,%lf,%lf", &index, &phi, &radius, &scaled), 4);
        EXPECT_EQ(index, k);
        EXPECT_EQ(phi, ProfileAngle(k));
        EXPECT_EQ(radius, profile[std::size_t(k)]);
        EXPECT_EQ(scaled, ScaledRadius(profile, tide, k));
    }
    EXPECT_EQ(ProfileAngle(64), 6.283185307179586);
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
    };
    for (const auto& [args, fragment] : cases) {
        const RunResult r = Cli(args);
        const std::string what = args.empty() ? "(none)" : args.back();
        EXPECT_EQ(r.status, 2) << what;
        EXPECT_EQ(r.out, "") << what;
        const auto lines = Lines(r.err);
        ASSERT_EQ(lines.size(), 1u) << what << ": " << r.err;
        EXPECT_NE(lines[0].find(fragment), std::string::npos) << what << ": " << lines[0];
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
    const RunResult version = Cli({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("equitide-cli ", 0), 0u);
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
        if (r.status == 0) {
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

// The largest picture the tool takes is far larger than a screen: it is drawn,
// or refused with one clear line when the memory is not there.
TEST(Cli, TheLargestPictureWorksOrIsRefused)
{
    const std::string file = Scratch("largest.png");
    const RunResult r = Cli({"render", "--size", "16384x16384", "--output", file});
    ASSERT_TRUE(r.status == 0 || r.status == 1) << r.status << ": " << r.err;
    if (r.status == 0) {
        EXPECT_EQ(r.out, "Tidenhub: 174 mm\n");
        EXPECT_EQ(QImageReader(QString::fromStdString(file)).size(), QSize(16384, 16384));
    } else {
        EXPECT_EQ(Lines(r.err).size(), 1u);
    }
    std::filesystem::remove(file);
}

#ifndef EQUITIDE_SANITIZED
TEST(Cli, APictureBeyondTheMemoryIsRefused)
{
    const std::string file = Scratch("refused.png");
    const RunResult r = RunProgram("/bin/sh", {"-c", "ulimit -v 900000; exec \"$0\" render --size 16384x16384 --output \"$1\"",
                                               EQUITIDE_CLI, file});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "equitide-cli: Not enough memory for a bitmap of 16384 x 16384 pixels\n");
    EXPECT_FALSE(std::filesystem::exists(file));
}
#endif

} // namespace
