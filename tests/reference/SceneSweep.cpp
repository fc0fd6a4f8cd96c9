// Every pixel coordinate the scene computes from the Sun angle and the
// picture's size, over a grid of both, as text; built for each platform so
// that the builds can be compared, and with the emulated extended reals.
//
//   scene_sweep                       prints the sweep
//   scene_sweep --compare FILE [--at-most CATEGORY=P%]...
//                                     compares a sweep printed by another
//                                     build ("-" for standard input) with
//                                     this one's and counts the values that
//                                     differ, by category, and prints the
//                                     counts; a category named may differ in
//                                     at most P percent of its values, any
//                                     other in none
//
// The x coordinates depend on the width alone and the y coordinates on the
// height alone, so the sizes 0 to 4096 give every picture up to 4096 pixels
// in either direction, square or not. A run of coordinates over the sizes is
// printed as its first value and the steps from one size to the next, which
// are 0 or 1, four to a hex digit.
//
// Categories: constant (the literals as extended reals), direction (cosine
// and sine of the Sun angle), sun (end of the Sun line, corner of " Sonne "),
// size (Earth box, Moon line's end, " Mond "), pointer (the Sun angle of a
// pixel), profile-angle (the angles of the profile's points), radius (the
// model's profile radii, which a C library's sine may change), profile
// (ProfileX/ProfileY where angle and radius agree), profile-after-input
// (where either differs), screen (ScreenX/ScreenY of an agreeing u or v),
// screen-after-input (of a differing one).
//
// Only the values that another C library's sines and cosines reach can be
// given a bound: direction, radius, profile and profile-after-input. The
// pixel coordinates (size, sun, screen, screen-after-input), the Sun angle
// of a press (pointer) and the values no library function computes
// (constant, profile-angle) always agree.

#include "SweepInput.h"
#include "tide/RK4.h"
#include "scene/Scene.h"

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

using equitide::Extended;

namespace {

constexpr int MaxSize = 4096;
constexpr int SunAngles = 1440;
constexpr int ProfileAngles = 90;
constexpr int MaxProfileSize = 1024;

std::string Bits(double value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, bits);
    return text;
}

// An extended real as its sign, 64-bit mantissa and exponent: the same
// text whatever type holds it.
std::string Bits(Extended value)
{
    const long double x = static_cast<long double>(value);
    int exponent = 0;
    const long double mantissa = std::frexp(std::fabs(x), &exponent);
    const auto digits = static_cast<std::uint64_t>(std::ldexp(mantissa, 64));
    char text[48];
    std::snprintf(text, sizeof text, "%s%016" PRIx64 "p%d", std::signbit(x) ? "-" : "", digits, exponent);
    return text;
}

// The values of f at the sizes 0 to last: "FIRST:HEX" with the steps, or
// "=V0,V1,..." should a step not be 0 or 1.
std::string Run(const std::function<std::int32_t(int)>& f, int last)
{
    std::vector<std::int32_t> values;
    for (int size = 0; size <= last; ++size)
        values.push_back(f(size));
    std::string steps;
    unsigned digit = 0;
    for (std::size_t i = 1; i < values.size(); ++i) {
        const std::int32_t step = values[i] - values[i - 1];
        if (step != 0 && step != 1) {
            std::string list = "=";
            for (std::int32_t v : values) {
                list += std::to_string(v);
                list += ',';
            }
            return list;
        }
        digit = digit << 1 | unsigned(step);
        if (i % 4 == 0 || i + 1 == values.size()) {
            steps += "0123456789abcdef"[digit];
            digit = 0;
        }
    }
    std::string run = std::to_string(values[0]);
    run += ':';
    return run + steps;
}

std::vector<std::int64_t> Values(const std::string& run, int last)
{
    std::vector<std::int64_t> values;
    if (run.starts_with("=")) {
        std::istringstream in(run.substr(1));
        for (std::string v; std::getline(in, v, ',');)
            values.push_back(std::stoll(v));
        return values;
    }
    const std::size_t colon = run.find(':');
    values.push_back(std::stoll(run.substr(0, colon)));
    const std::string steps = run.substr(colon + 1);
    for (int i = 1; i <= last; ++i) {
        const std::size_t d = std::size_t(i - 1) / 4;
        const int inDigit = (i - 1) % 4;
        const int width = std::min(4, last - int(d) * 4); // the last digit may hold fewer
        const unsigned digit = d < steps.size() ? unsigned(std::stoi(steps.substr(d, 1), nullptr, 16)) : 0;
        values.push_back(values.back() + (digit >> (width - 1 - inDigit) & 1));
    }
    return values;
}

std::vector<double> SweepAngles(int n)
{
    std::vector<double> angles;
    for (int i = 0; i < n; ++i)
        angles.push_back(-std::numbers::pi + i * (2 * std::numbers::pi / n));
    // The angles that the window starts at and that the edge cases name.
    for (double a : {std::numbers::pi, equitide::StartSunAngle, -equitide::StartSunAngle, 0.0})
        angles.push_back(a);
    return angles;
}

// The words joined by blanks.
std::string Line(std::initializer_list<std::string> words)
{
    std::string line;
    for (const std::string& word : words) {
        if (!line.empty())
            line += ' ';
        line += word;
    }
    return line;
}

std::vector<std::string> Sweep()
{
    std::vector<std::string> lines;
    const std::pair<const char*, Extended> constants[] = {
        {"0.1", 0.1L}, {"0.9", 0.9L}, {"0.4", 0.4L}, {"0.15", 0.15L}, {"0.5", 0.5L}, {"0.75", 0.75L},
        {"0.015625", 0.015625L}, {"2pi", 6.283185307179586476925286766559005768L}};
    for (const auto& [name, value] : constants)
        lines.push_back(Line({"constant", name, Bits(value)}));

    lines.push_back(Line({"size", "EarthNearEdge", Run(equitide::EarthNearEdge, MaxSize)}));
    lines.push_back(Line({"size", "EarthFarEdge", Run(equitide::EarthFarEdge, MaxSize)}));
    lines.push_back(Line({"size", "MoonLabelX", Run(equitide::MoonLabelX, MaxSize)}));

    const std::vector<double> sunAngles = SweepAngles(SunAngles);
    for (std::size_t i = 0; i < sunAngles.size(); ++i) {
        const equitide::TSunDirection sun = equitide::SunDirection(sunAngles[i]);
        const std::string key = std::to_string(i);
        lines.push_back(Line({"direction", key, Bits(sunAngles[i]), Bits(sun.c), Bits(sun.s)}));
        lines.push_back(Line({"sun", key, "SunLineX", Run([&](int w) { return equitide::SunLineX(sun, w); }, MaxSize)}));
        lines.push_back(Line({"sun", key, "SunLineY", Run([&](int h) { return equitide::SunLineY(sun, h); }, MaxSize)}));
        lines.push_back(
            Line({"sun", key, "SunLabelX", Run([&](int w) { return equitide::SunLabelX(sun, w); }, MaxSize)}));
        lines.push_back(
            Line({"sun", key, "SunLabelY", Run([&](int h) { return equitide::SunLabelY(sun, h); }, MaxSize)}));
    }

    // Every pixel of an even, an odd and a picture that is not square.
    for (const auto& [w, h] : {std::pair{256, 256}, std::pair{257, 257}, std::pair{511, 300}})
        for (int y = 0; y < h; ++y) {
            std::string line = Line({"pointer", std::to_string(w), std::to_string(h), std::to_string(y)});
            for (int x = 0; x < w; ++x) {
                line += ' ';
                line += Bits(equitide::PointerAngle(x, y, w, h));
            }
            lines.push_back(line);
        }

    TProfile profile{};
    const std::vector<double> profileAngles = SweepAngles(ProfileAngles);
    for (std::size_t j = 0; j < profileAngles.size(); ++j) {
        SunAngle = profileAngles[j];
        const TTideResult tide = EvaluateTide(profile);
        for (int k = 0; k <= ProfileSteps; ++k) {
            const double phi = equitide::ProfileAngle(k);
            const double r = equitide::ScaledRadius(profile, tide, k);
            const double u = equitide::ProfileX(phi, r);
            const double v = equitide::ProfileY(phi, r);
            lines.push_back(Line({"point", std::to_string(j), std::to_string(k), Bits(phi), Bits(r), Bits(u), Bits(v),
                                  Run([&](int w) { return equitide::ScreenX(u, w); }, MaxProfileSize),
                                  Run([&](int h) { return equitide::ScreenY(v, h); }, MaxProfileSize)}));
        }
    }
    return lines;
}

struct TCount {
    long long Compared = 0;
    long long Differ = 0;
};

// Counts the values of a and b that differ.
void Tally(TCount& count, const std::vector<std::int64_t>& a, const std::vector<std::int64_t>& b)
{
    count.Compared += std::int64_t(a.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        count.Differ += i >= b.size() || a[i] != b[i];
}

// The same for two runs over the sizes 0 to last.
void TallyRun(TCount& count, const std::string& a, const std::string& b, int last)
{
    if (a == b)
        count.Compared += last + 1;
    else
        Tally(count, Values(a, last), Values(b, last));
}

void Tally(TCount& count, const std::string& a, const std::string& b)
{
    ++count.Compared;
    count.Differ += a != b;
}

// Compares one line pair; false if they are not about the same thing.
bool CompareLine(const std::vector<std::string>& a, const std::vector<std::string>& b,
                 std::map<std::string, TCount>& tally)
{
    if (a.empty() || b.size() != a.size() || a[0] != b[0])
        return false;
    const std::string& type = a[0];
    const auto same = [&](std::size_t first, std::size_t end) {
        return std::equal(a.begin() + long(first), a.begin() + long(end), b.begin() + long(first));
    };
    if (type == "constant" && a.size() == 3 && same(1, 2)) {
        Tally(tally["constant"], a[2], b[2]);
    } else if (type == "size" && a.size() == 3 && same(1, 2)) {
        TallyRun(tally["size"], a[2], b[2], MaxSize);
    } else if (type == "direction" && a.size() == 5 && same(1, 3)) {
        Tally(tally["direction"], a[3], b[3]);
        Tally(tally["direction"], a[4], b[4]);
    } else if (type == "sun" && a.size() == 4 && same(1, 3)) {
        TallyRun(tally["sun"], a[3], b[3], MaxSize);
    } else if (type == "pointer" && same(1, 4)) {
        for (std::size_t i = 4; i < a.size(); ++i)
            Tally(tally["pointer"], a[i], b[i]);
    } else if (type == "point" && a.size() == 9 && same(1, 3)) {
        Tally(tally["profile-angle"], a[3], b[3]);
        Tally(tally["radius"], a[4], b[4]);
        TCount& profile = tally[a[3] == b[3] && a[4] == b[4] ? "profile" : "profile-after-input"];
        Tally(profile, a[5], b[5]);
        Tally(profile, a[6], b[6]);
        TallyRun(tally[a[5] == b[5] ? "screen" : "screen-after-input"], a[7], b[7], MaxProfileSize);
        TallyRun(tally[a[6] == b[6] ? "screen" : "screen-after-input"], a[8], b[8], MaxProfileSize);
    } else {
        return false;
    }
    return true;
}

// The categories that may differ: those a C library's sine and cosine reach.
bool MayDiffer(const std::string& category)
{
    return category == "direction" || category == "radius" || category == "profile" ||
           category == "profile-after-input";
}

int Compare(std::istream& in, const std::map<std::string, long long>& percentAllowed)
{
    const std::vector<std::string> ours = Sweep();
    std::map<std::string, TCount> tally;
    for (const char* category : {"constant", "size", "direction", "sun", "pointer", "profile-angle", "radius",
                                 "profile", "profile-after-input", "screen", "screen-after-input"})
        tally[category];
    std::size_t i = 0;
    for (std::string line; std::getline(in, line); ++i) {
        if (i >= ours.size() || !CompareLine(Words(ours[i]), Words(line), tally)) {
            std::cerr << "scene_sweep: line " << i + 1 << " is not this sweep's: " << line.substr(0, 80) << "\n";
            return 1;
        }
    }
    if (i != ours.size()) {
        std::cerr << "scene_sweep: " << i << " lines to compare, expected " << ours.size() << "\n";
        return 1;
    }
    bool failed = false;
    for (const auto& [category, count] : tally) {
        const auto allowed = percentAllowed.find(category);
        std::cout << category << ": " << count.Differ << " of " << count.Compared << " differ";
        if (allowed == percentAllowed.end()) {
            if (count.Differ != 0) {
                std::cout << ", expected none";
                failed = true;
            }
        } else {
            const double percent = count.Compared == 0 ? 0.0 : 100.0 * double(count.Differ) / double(count.Compared);
            char share[32];
            std::snprintf(share, sizeof share, "%.1f", percent);
            std::cout << " (" << share << "%), at most " << allowed->second << "%";
            if (100 * count.Differ > allowed->second * count.Compared) {
                std::cout << ": too many";
                failed = true;
            }
        }
        std::cout << "\n";
    }
    return failed ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 1) {
        for (const std::string& line : Sweep())
            std::cout << line << '\n';
        return std::cout.good() ? 0 : 1;
    }
    std::map<std::string, long long> percentAllowed;
    bool usage = argc < 3 || std::strcmp(argv[1], "--compare") != 0;
    for (int i = 3; !usage && i < argc; i += 2) {
        const std::string option = argv[i];
        const std::string value = i + 1 < argc ? argv[i + 1] : "";
        const std::size_t eq = value.find('=');
        const std::string number =
            eq == std::string::npos || !value.ends_with('%') ? "" : value.substr(eq + 1, value.size() - eq - 2);
        usage = option != "--at-most" || number.empty() || number.size() > 3 ||
                number.find_first_not_of("0123456789") != std::string::npos;
        if (!usage) {
            const std::string category = value.substr(0, eq);
            const long long percent = std::stoll(number);
            if (!MayDiffer(category) || percent > 100) {
                std::cerr << "scene_sweep: " << value << ": only direction, radius, profile and profile-after-input "
                          << "may differ, in at most 100% of their values\n";
                return 2;
            }
            percentAllowed[category] = percent;
        }
    }
    if (usage) {
        std::cerr << "usage: scene_sweep [--compare FILE|- [--at-most CATEGORY=P%]...]\n";
        return 2;
    }
    return CompareSweepFrom("scene_sweep", argv[2], [&](std::istream& in) { return Compare(in, percentAllowed); });
}
