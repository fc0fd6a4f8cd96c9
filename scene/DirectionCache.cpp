// What is cached: the extended cosine and sine of an angle, by the angle's
// 64 bits. The water surface's points lie at the same 65 angles in every
// redraw (ProfileAngle), so after the first redraw a look-up replaces two
// extended-precision evaluations, which where the extended reals are
// emulated cost far more than the rest of a point.
//
// Why it is right: Cos and Sin depend on their argument's bits alone (and on
// the rounding mode, which the program leaves at nearest-even), so a value
// kept is the value that would be computed now. An entry is found only by the whole
// 64 bits of its angle, so no two angles (not even 0 and -0) share one. Each
// thread has its own table, so there is nothing to lock, and a table that
// is crowded where an angle falls computes it without keeping it: the table
// only ever holds computed values, never a guess, and never grows.
#include "DirectionCache.h"

#include "scene/ExtendedMath.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace equitide {

namespace {

TDirection Compute(double phi)
{
    const Extended x = static_cast<Extended>(phi);
    return {Cos(x), Sin(x)};
}

} // namespace

TDirection DirectionOf(double phi)
{
    struct Entry {
        std::uint64_t bits;
        bool used;
        TDirection direction;
    };
    constexpr std::size_t Size = 256; // a power of two, well above 65
    constexpr std::size_t Probes = 8;
    thread_local Entry table[Size] = {};
    std::uint64_t bits = 0;
    std::memcpy(&bits, &phi, sizeof bits);
    const std::size_t start = std::size_t((bits ^ bits >> 29) * 0x9E3779B97F4A7C15u >> 56);
    for (std::size_t probe = 0; probe < Probes; ++probe) {
        Entry& entry = table[(start + probe) & (Size - 1)];
        if (entry.used && entry.bits == bits)
            return entry.direction;
        if (!entry.used) {
            entry.direction = Compute(phi);
            entry.bits = bits;
            entry.used = true;
            return entry.direction;
        }
    }
    return Compute(phi);
}

} // namespace equitide
