// The tidal range a press at each pixel of a width x height picture gives,
// with the window's own arithmetic: width * height little-endian 32-bit
// integers, row by row, on standard output. The page's tests compare it with
// what the page computes. With a position, the range of a press there (any
// pixel, inside the picture or not) as one decimal number: what the Windows
// build's window tests expect.
//
//   pointer_ranges WIDTH HEIGHT > FILE
//   pointer_ranges WIDTH HEIGHT X Y
#include "tide/RK4.h"
#include "scene/Scene.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv)
{
    const int width = argc == 3 || argc == 5 ? std::atoi(argv[1]) : 0;
    const int height = argc == 3 || argc == 5 ? std::atoi(argv[2]) : 0;
    if (width < 1 || height < 1 || width > 4096 || height > 4096) {
        std::fputs("usage: pointer_ranges WIDTH HEIGHT [X Y] (1 to 4096 each)\n", stderr);
        return 2;
    }
    if (argc == 5) {
        TProfile profile;
        SunAngle = equitide::PointerAngle(std::atoi(argv[3]), std::atoi(argv[4]), width, height);
        std::printf("%d\n", int(EvaluateTide(profile).TideRange));
        return 0;
    }
    std::vector<unsigned char> bytes;
    bytes.reserve(std::size_t(width) * std::size_t(height) * 4);
    TProfile profile;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            SunAngle = equitide::PointerAngle(x, y, width, height);
            const auto range = static_cast<std::uint32_t>(EvaluateTide(profile).TideRange);
            for (int shift = 0; shift < 32; shift += 8)
                bytes.push_back(static_cast<unsigned char>(range >> shift));
        }
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0) {
        std::perror("pointer_ranges");
        return 1;
    }
    return 0;
}
