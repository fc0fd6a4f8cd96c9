#include "scene/Scene.h"

#include <cmath>
#include <limits>
#include <numbers>

#include <cstdint>
#include <cstring>

#if !EQUITIDE_EXTENDED_IS_LONG_DOUBLE && LDBL_MANT_DIG == 64
#include <quadmath.h>
#endif

using equitide::Extended;

namespace {

// A full turn in extended precision: doubling the extended pi is exact. The
// digits are spelled out: some C++ libraries' <numbers> give every type the
// pi of a double.
constexpr long double Pi = 3.141592653589793238462643383279502884L;
#if EQUITIDE_EXTENDED_IS_LONG_DOUBLE
static_assert(Pi == std::numbers::pi_v<long double>);
constexpr Extended TwoPi = 2 * Pi;
static_assert(TwoPi == 6.283185307179586476925286766559005768L);
#else
const Extended TwoPi = 2 * Pi;
#endif

// The distance from the centre, in picture units, at which the scene draws
// radius r: sea level at 0.4, and a tenth of the picture per metre of height.
Extended DisplayDistance(double r)
{
    return (static_cast<Extended>(r) - EarthRadius) * 0.1L + 0.4L;
}

} // namespace

#if !EQUITIDE_EXTENDED_IS_LONG_DOUBLE

namespace {

using Wide = equitide::ExtendedWide;

#if LDBL_MANT_DIG == 64
Wide WideFma(Wide a, Wide b, Wide c) { return fmaq(a, b, c); }
Wide WideCos(Wide x) { return cosq(x); }
Wide WideSin(Wide x) { return sinq(x); }
Wide WideAtan2(Wide y, Wide x) { return atan2q(y, x); }
#else
Wide WideFma(Wide a, Wide b, Wide c) { return std::fma(a, b, c); }
Wide WideCos(Wide x) { return std::cos(x); }
Wide WideSin(Wide x) { return std::sin(x); }
Wide WideAtan2(Wide y, Wide x) { return std::atan2(y, x); }
#endif

constexpr std::uint64_t DroppedBits = (std::uint64_t{1} << 49) - 1;
constexpr std::uint64_t HalfUnit = std::uint64_t{1} << 48;

// Whether wide lies exactly halfway between two extended reals: only then can
// the exact result that it was rounded from fall on the other side.
bool OnTie(Wide wide)
{
    std::uint64_t words[2]; // little-endian: the low word first
    std::memcpy(words, &wide, sizeof words);
    return (words[0] & DroppedBits) == HalfUnit;
}

// Which way the exact value hi + lo lies from hi: 1 away from zero, -1
// toward it, 0 at hi.
int Beyond(Wide hi, Wide lo)
{
    if (lo == 0)
        return 0;
    return (lo > 0) == (hi > 0) ? 1 : -1;
}

} // namespace

namespace equitide {

// The 113-bit format keeps 112 mantissa bits after the leading one; of these
// the 49 lowest go. Rounding the bit pattern's magnitude as an integer is
// rounding the value: a carry out of the mantissa raises the exponent.
Extended::Extended(ExtendedWide wide, int beyond, Rounded)
{
    static_assert(sizeof(Wide) == 16);
    std::uint64_t words[2]; // little-endian: the low word first
    std::memcpy(words, &wide, sizeof words);
    constexpr std::uint64_t Dropped = DroppedBits;
    constexpr std::uint64_t Half = HalfUnit;
    const bool special = (words[1] & 0x7fff'0000'0000'0000) == 0x7fff'0000'0000'0000; // infinity, NaN
    const std::uint64_t rest = words[0] & Dropped;
    // The rest of wide alone decides, unless it is exactly half a unit: the
    // exact value then lies off wide by less than wide's own last unit, so
    // on the side that beyond says, or on the tie.
    const bool up = rest > Half || (rest == Half && (beyond > 0 || (beyond == 0 && (words[0] >> 49 & 1))));
    if (!special) {
        words[0] &= ~Dropped;
        if (up) {
            words[0] += Dropped + 1;
            words[1] += words[0] == 0;
        }
    }
    std::memcpy(&Value, words, sizeof words);
}

Extended::Extended(long double x)
    : Extended(static_cast<Wide>(x), 0, Rounded{})
{
}

// Each operation rounds its wide result. Only where that falls on a tie of
// the 64 bits does it need the exact error (the sum's by Knuth's two-sum,
// the product's and the quotient's remainder by a fused multiply-add), which
// says on which side of the tie the exact result lies.
Extended operator+(Extended a, Extended b)
{
    const Wide s = a.Value + b.Value;
    if (!OnTie(s))
        return Extended(s, 0, Extended::Rounded{});
    const Wide bs = s - a.Value;
    const Wide error = (a.Value - (s - bs)) + (b.Value - bs);
    return Extended(s, Beyond(s, error), Extended::Rounded{});
}

Extended operator-(Extended a, Extended b)
{
    const Wide d = a.Value - b.Value;
    if (!OnTie(d))
        return Extended(d, 0, Extended::Rounded{});
    const Wide bd = d - a.Value;
    const Wide error = (a.Value - (d - bd)) + (-b.Value - bd);
    return Extended(d, Beyond(d, error), Extended::Rounded{});
}

Extended operator*(Extended a, Extended b)
{
    const Wide p = a.Value * b.Value;
    if (!OnTie(p))
        return Extended(p, 0, Extended::Rounded{});
    return Extended(p, Beyond(p, WideFma(a.Value, b.Value, -p)), Extended::Rounded{});
}

Extended operator/(Extended a, Extended b)
{
    const Wide q = a.Value / b.Value;
    if (!OnTie(q))
        return Extended(q, 0, Extended::Rounded{});
    // a - q b has the sign of (a / b - q) b.
    const Wide remainder = WideFma(-q, b.Value, a.Value);
    const Wide error = b.Value > 0 ? remainder : -remainder;
    return Extended(q, Beyond(q, error), Extended::Rounded{});
}

Extended Cos(Extended x)
{
    return Extended(WideCos(x.Value), 0, Extended::Rounded{});
}

Extended Sin(Extended x)
{
    return Extended(WideSin(x.Value), 0, Extended::Rounded{});
}

Extended Atan2(Extended y, Extended x)
{
    return Extended(WideAtan2(y.Value, x.Value), 0, Extended::Rounded{});
}

} // namespace equitide

#endif

namespace {

// The extended cosine and sine of an angle. The water surface's points lie
// at the same 65 angles in every redraw, so their directions are kept, by
// the angle's bits, in a small table of each thread's: the same values, a
// look-up instead of two extended-precision evaluations.
struct Direction {
    Extended c, s;
};

const Direction& DirectionOf(double phi)
{
    struct Entry {
        std::uint64_t bits;
        bool used;
        Direction direction;
    };
    constexpr std::size_t Size = 256; // a power of two, well above 65
    thread_local Entry table[Size] = {};
    thread_local Direction scratch;
    std::uint64_t bits = 0;
    std::memcpy(&bits, &phi, sizeof bits);
    const std::size_t start = std::size_t((bits ^ bits >> 29) * 0x9E3779B97F4A7C15u >> 56);
    for (std::size_t probe = 0; probe < 8; ++probe) {
        Entry& entry = table[(start + probe) & (Size - 1)];
        if (entry.used && entry.bits == bits)
            return entry.direction;
        if (!entry.used) {
            const Extended x = static_cast<Extended>(phi);
            entry.direction = {equitide::Cos(x), equitide::Sin(x)};
            entry.bits = bits;
            entry.used = true;
            return entry.direction;
        }
    }
    // A crowded neighbourhood: computed, not kept.
    const Extended x = static_cast<Extended>(phi);
    scratch = {equitide::Cos(x), equitide::Sin(x)};
    return scratch;
}

} // namespace

double ProfileX(double phi, double r)
{
    return static_cast<double>(DirectionOf(phi).c * DisplayDistance(r));
}

double ProfileY(double phi, double r)
{
    return static_cast<double>(DirectionOf(phi).s * DisplayDistance(r));
}

namespace equitide {

std::int32_t Round(Extended x)
{
    // lrint rounds in the current mode, which the program leaves at nearest-even.
    return static_cast<std::int32_t>(std::lrint(static_cast<long double>(x)));
}

double ProfileAngle(int k)
{
    if (k == 0)
        return 0;
    return static_cast<double>((k * TwoPi) * 0.015625L);
}

double ScaledRadius(const TProfile& profile, const TTideResult& tide, int k)
{
    return tide.ProfileScale * profile[static_cast<std::size_t>(k)];
}

double PointerAngle(int x, int y, int width, int height)
{
    const Extended dy = height * Extended(0.5L) - y;
    const Extended dx = x - width * Extended(0.5L);
    return static_cast<double>(Atan2(dy, dx));
}

std::string TideCaption(std::int32_t tideRange)
{
    return "Tidenhub: " + std::to_string(tideRange) + " mm";
}

} // namespace equitide
