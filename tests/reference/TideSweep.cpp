// The model over a sweep of Sun angles, as text: for each angle its bits, the
// 65 profile radii and the scale factor as the bits of the doubles, and the
// caption; then the message of each failure case. Built for every platform
// the model runs on, so that the builds can be compared.
//
//   tide_sweep                       prints the sweep
//   tide_sweep --compare FILE --exact
//                                    compares a sweep printed by another build
//                                    ("-" for standard input) with this one's:
//                                    every bit must agree
//   tide_sweep --compare FILE --at-most radius=P% [--at-most scale=P%]
//                                    the same, but at most P percent of the
//                                    radii (of the scale factors) may differ
//                                    in their bits; a category not named may
//                                    not
//
// Comparing, the captions, the failure messages and the angles must agree;
// the radii and scale factors that differ are counted and printed (a C
// library's sine and cosine may differ from another's in the last bit).

#include "MathFailures.h"
#include "SweepInput.h"
#include "tide/RK4.h"

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int SweepAngles = 3600;

std::string Bits(double value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits); // std::bit_cast, which not every library has yet
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, bits);
    return text;
}

// One line per angle: "angle I BITS R0 ... R64 SCALE Tidenhub: N mm",
// then one per failure case: "failure NAME MESSAGE".
std::vector<std::string> Sweep()
{
    std::vector<std::string> lines;
    TProfile profile{};
    for (int i = 0; i < SweepAngles; ++i) {
        SunAngle = -std::numbers::pi + i * (2 * std::numbers::pi / SweepAngles);
        const TTideResult tide = EvaluateTide(profile);
        std::ostringstream line;
        line << "angle " << i << " " << Bits(SunAngle);
        for (double r : profile)
            line << " " << Bits(r);
        line << " " << Bits(tide.ProfileScale) << " Tidenhub: " << tide.TideRange << " mm";
        lines.push_back(line.str());
    }
    for (const TMathFailureCase& c : MathFailureCases)
        lines.push_back(std::string("failure ") + c.Name + " " + MathFailureOf(c));
    return lines;
}

// How many percent of the radii and of the scale factors may differ.
struct TAllowed {
    long long radius = 0;
    long long scale = 0;
};

// "N of M differ", with the share and its bound; false when over the bound.
bool Report(const char* what, long long differ, long long compared, long long percent)
{
    char share[32];
    std::snprintf(share, sizeof share, "%.1f", compared == 0 ? 0.0 : 100.0 * double(differ) / double(compared));
    const bool within = 100 * differ <= percent * compared;
    std::cout << what << ": " << differ << " of " << compared << " differ in their bits (" << share << "%), at most "
              << percent << "%" << (within ? "" : ": too many") << "\n";
    return within;
}

int Compare(std::istream& in, const TAllowed& allowed)
{
    const std::vector<std::string> ours = Sweep();
    std::vector<std::string> theirs;
    for (std::string line; std::getline(in, line);)
        theirs.push_back(line);
    if (theirs.size() != ours.size()) {
        std::cerr << "tide_sweep: " << theirs.size() << " lines to compare, expected " << ours.size() << "\n";
        return 1;
    }
    constexpr std::size_t Radii = ProfileSteps + 1;
    int badLines = 0, radii = 0, radiiDiffer = 0, anglesDiffer = 0, scalesDiffer = 0;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        const std::vector<std::string> a = Words(ours[i]);
        const std::vector<std::string> b = Words(theirs[i]);
        const bool sweepLine = a.size() > 3 + Radii && a[0] == "angle";
        if (!sweepLine || b.size() != a.size()) {
            if (a != b) {
                std::cerr << "differs: " << theirs[i] << "\n   ours: " << ours[i] << "\n";
                ++badLines;
            }
            continue;
        }
        // The angle and the caption (everything after the scale) must agree.
        const auto tail = a.begin() + 4 + Radii;
        if (a[1] != b[1] || a[2] != b[2] || !std::equal(tail, a.end(), b.begin() + 4 + Radii)) {
            std::cerr << "differs at angle " << a[1] << ": " << theirs[i].substr(theirs[i].rfind("Tidenhub"))
                      << ", ours " << ours[i].substr(ours[i].rfind("Tidenhub")) << "\n";
            ++badLines;
        }
        int here = 0;
        for (std::size_t k = 0; k < Radii; ++k)
            here += a[3 + k] != b[3 + k];
        radii += int(Radii);
        radiiDiffer += here;
        anglesDiffer += here > 0;
        scalesDiffer += a[3 + Radii] != b[3 + Radii];
    }
    std::cout << SweepAngles << " Sun angles: " << badLines << " captions or failure messages differ; radii differ at "
              << anglesDiffer << " angles\n";
    const bool radiiWithin = Report("radius", radiiDiffer, radii, allowed.radius);
    const bool scalesWithin = Report("scale", scalesDiffer, SweepAngles, allowed.scale);
    return badLines == 0 && radiiWithin && scalesWithin ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 1) {
        for (const std::string& line : Sweep())
            std::cout << line << '\n';
        return std::cout.good() ? 0 : 1;
    }
    TAllowed allowed;
    bool usage = argc < 4 || std::strcmp(argv[1], "--compare") != 0;
    if (!usage && std::strcmp(argv[3], "--exact") == 0) {
        usage = argc != 4;
    } else {
        for (int i = 3; !usage && i < argc; i += 2) {
            const std::string value = i + 1 < argc ? argv[i + 1] : "";
            const std::size_t eq = value.find('=');
            const std::string category = value.substr(0, eq);
            const std::string number =
                eq == std::string::npos || !value.ends_with('%') ? "" : value.substr(eq + 1, value.size() - eq - 2);
            usage = std::strcmp(argv[i], "--at-most") != 0 || (category != "radius" && category != "scale") ||
                    number.empty() || number.size() > 3 || number.find_first_not_of("0123456789") != std::string::npos ||
                    std::stoll(number) > 100;
            if (!usage)
                (category == "radius" ? allowed.radius : allowed.scale) = std::stoll(number);
        }
    }
    if (usage) {
        std::cerr << "usage: tide_sweep [--compare FILE|- (--exact | --at-most radius=P% [--at-most scale=P%])]\n";
        return 2;
    }
    return CompareSweepFrom("tide_sweep", argv[2], [&](std::istream& in) { return Compare(in, allowed); });
}
