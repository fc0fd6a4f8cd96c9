#include "scene/Scene.h"

#include <algorithm>
#include <bit>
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
__extension__ typedef unsigned __int128 U128;

#if LDBL_MANT_DIG == 64
Wide WideCos(Wide x) { return cosq(x); }
Wide WideSin(Wide x) { return sinq(x); }
Wide WideAtan2(Wide y, Wide x) { return atan2q(y, x); }
#else
Wide WideCos(Wide x) { return std::cos(x); }
Wide WideSin(Wide x) { return std::sin(x); }
Wide WideAtan2(Wide y, Wide x) { return std::atan2(y, x); }
#endif

int LeadingZeros(U128 x)
{
    const auto high = std::uint64_t(x >> 64);
    return high != 0 ? std::countl_zero(high) : 64 + std::countl_zero(std::uint64_t(x));
}

// The mantissa and exponent of the nonzero value x * 2^scale, rounded to 64
// bits, to nearest, ties to even; sticky says that the exact value lies a
// little above x (less than one unit of x's last bit).
struct Rounded {
    std::uint64_t mantissa;
    std::int32_t exponent;
};

Rounded Round64(U128 x, std::int64_t scale, bool sticky)
{
    const int top = 127 - LeadingZeros(x);
    if (top <= 63) // fits, and sticky bits below the last can only exist where x is wide
        return {std::uint64_t(x) << (63 - top), std::int32_t(scale - (63 - top))};
    const int shift = top - 63;
    std::uint64_t mantissa = std::uint64_t(x >> shift);
    const U128 rest = x & ((U128(1) << shift) - 1);
    const U128 half = U128(1) << (shift - 1);
    const bool up = rest > half || (rest == half && (sticky || (mantissa & 1)));
    std::int64_t exponent = scale + shift;
    if (up && ++mantissa == 0) {
        mantissa = std::uint64_t{1} << 63;
        ++exponent;
    }
    return {mantissa, std::int32_t(exponent)};
}

// A power of two as a double, for the exponents of normal doubles.
double PowerOfTwo(int k)
{
    const std::uint64_t bits = std::uint64_t(k + 1023) << 52;
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

} // namespace

namespace equitide {

Extended::Extended(double x)
{
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    negative = bits >> 63;
    const int biased = int(bits >> 52 & 0x7FF);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    if (biased == 0x7FF) {
        kind = fraction != 0 ? Kind::NaN : Kind::Infinite;
        return;
    }
    if (biased == 0 && fraction == 0)
        return; // a zero with its sign
    const std::uint64_t significand = biased != 0 ? fraction | std::uint64_t{1} << 52 : fraction;
    const int zeros = std::countl_zero(significand);
    mantissa = significand << zeros;
    exponent = (biased != 0 ? biased : 1) - 1075 - zeros;
}

Extended::Extended(int x)
{
    negative = x < 0;
    const std::uint64_t magnitude = negative ? std::uint64_t(0) - std::uint64_t(std::int64_t(x)) : std::uint64_t(x);
    if (magnitude == 0)
        return;
    const int zeros = std::countl_zero(magnitude);
    mantissa = magnitude << zeros;
    exponent = -zeros;
}

// The 113-bit format, whatever type holds it: a sign, 15 exponent bits and
// 112 fraction bits, the low word first.
Extended Extended::FromWide(Wide x)
{
    static_assert(sizeof(Wide) == 16);
    std::uint64_t words[2];
    std::memcpy(words, &x, sizeof words);
    Extended e;
    e.negative = words[1] >> 63;
    const int biased = int(words[1] >> 48 & 0x7FFF);
    const U128 fraction = (U128(words[1] & ((std::uint64_t{1} << 48) - 1)) << 64) | words[0];
    if (biased == 0x7FFF) {
        e.kind = fraction != 0 ? Kind::NaN : Kind::Infinite;
        return e;
    }
    if (biased == 0 && fraction == 0)
        return e;
    const U128 significand = biased != 0 ? fraction | U128(1) << 112 : fraction;
    const Rounded r = Round64(significand, std::int64_t(biased != 0 ? biased : 1) - 16383 - 112, false);
    e.mantissa = r.mantissa;
    e.exponent = r.exponent;
    return e;
}

Wide Extended::ToWide() const
{
    if (kind != Kind::Finite)
        return Wide(static_cast<double>(*this));
    std::uint64_t words[2] = {0, negative ? std::uint64_t{1} << 63 : 0};
    if (mantissa != 0) {
        // The mantissa's 63 bits after the leading one become the fraction's top.
        const std::int64_t biased = std::int64_t(exponent) + 63 + 16383;
        const U128 fraction = U128(mantissa & ~(std::uint64_t{1} << 63)) << 49;
        words[0] = std::uint64_t(fraction);
        words[1] |= std::uint64_t(biased) << 48 | std::uint64_t(fraction >> 64);
    }
    Wide x;
    std::memcpy(&x, words, sizeof x);
    return x;
}

Extended::Extended(long double x) : Extended(FromWide(static_cast<Wide>(x))) {}

Extended::operator long double() const { return static_cast<long double>(ToWide()); }

// The mantissa rounded to a double's 53 bits by the processor's own
// conversion, then scaled by a power of two, which is exact for every normal
// result.
Extended::operator double() const
{
    if (kind == Kind::NaN)
        return std::numeric_limits<double>::quiet_NaN();
    if (kind == Kind::Infinite)
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    double x = static_cast<double>(mantissa);
    if (mantissa != 0) {
        // x is 2^63 or 2^64 times a number in [1, 2).
        const std::int64_t e = std::int64_t(exponent);
        if (e >= -1022 - 63 && e <= 1023 - 64)
            x = e >= -1022 ? x * PowerOfTwo(int(e)) : x * PowerOfTwo(int(e + 64)) * PowerOfTwo(-64);
        else
            x = std::ldexp(x, int(std::clamp<std::int64_t>(e, -4000, 4000)));
    }
    return negative ? -x : x;
}


// The exact sum of two finite values: both mantissas in a 128-bit window with
// the larger's leading bit at bit 126, the smaller's bits beyond the window
// kept as a sticky bit, then one rounding.
Extended operator+(Extended a, Extended b)
{
    if (a.kind != Extended::Kind::Finite || b.kind != Extended::Kind::Finite) {
        // An infinity or NaN: what doubles give, which is what the x87 unit gives.
        return Extended(static_cast<double>(a) + static_cast<double>(b));
    }
    if (b.mantissa == 0) {
        if (a.mantissa == 0)
            a.negative = a.negative && b.negative; // -0 only from -0 + -0
        return a;
    }
    if (a.mantissa == 0)
        return b;
    if (a.exponent < b.exponent || (a.exponent == b.exponent && a.mantissa < b.mantissa))
        std::swap(a, b);
    const std::int64_t gap = std::int64_t(a.exponent) - b.exponent;
    const U128 big = U128(a.mantissa) << 63;
    U128 small = 0;
    bool sticky = false;
    if (gap < 127) {
        small = (U128(b.mantissa) << 63) >> gap;
        sticky = gap > 63 && (b.mantissa & ((std::uint64_t{1} << (gap - 63)) - 1)) != 0;
    } else {
        sticky = true;
    }
    Extended r;
    r.negative = a.negative;
    U128 sum;
    if (a.negative == b.negative) {
        sum = big + small;
    } else {
        // The bits lost below the window make the true difference a little
        // smaller: one unit less, and the rest above it sticky.
        sum = big - small - (sticky ? 1 : 0);
        if (sum == 0) {
            r.negative = false; // an exact zero is +0
            return r;
        }
    }
    const Rounded rounded = Round64(sum, std::int64_t(a.exponent) - 63, sticky);
    r.mantissa = rounded.mantissa;
    r.exponent = rounded.exponent;
    return r;
}

Extended operator-(Extended a, Extended b)
{
    b.negative = !b.negative;
    return a + b;
}

// The exact product of the mantissas has 127 or 128 bits.
Extended operator*(Extended a, Extended b)
{
    if (a.kind != Extended::Kind::Finite || b.kind != Extended::Kind::Finite) {
        return Extended(static_cast<double>(a) * static_cast<double>(b));
    }
    Extended r;
    r.negative = a.negative != b.negative;
    if (a.mantissa == 0 || b.mantissa == 0)
        return r;
    const Rounded rounded = Round64(U128(a.mantissa) * b.mantissa, std::int64_t(a.exponent) + b.exponent, false);
    r.mantissa = rounded.mantissa;
    r.exponent = rounded.exponent;
    return r;
}

// The quotient of the mantissas to 65 or 66 bits, the remainder sticky.
Extended operator/(Extended a, Extended b)
{
    if (a.kind != Extended::Kind::Finite || b.kind != Extended::Kind::Finite || b.mantissa == 0) {
        return Extended(static_cast<double>(a) / static_cast<double>(b));
    }
    Extended r;
    r.negative = a.negative != b.negative;
    if (a.mantissa == 0)
        return r;
    // a.mantissa * 2^64 / b.mantissa lies in (2^63, 2^65); one more bit below.
    const U128 numerator = U128(a.mantissa) << 64;
    const U128 quotient = numerator / b.mantissa;
    const U128 remainder = numerator % b.mantissa;
    const U128 twice = remainder << 1;
    const bool next = twice >= b.mantissa;
    const bool sticky = (next ? twice - b.mantissa : twice) != 0;
    const Rounded rounded = Round64(quotient << 1 | (next ? 1 : 0), std::int64_t(a.exponent) - b.exponent - 65, sticky);
    r.mantissa = rounded.mantissa;
    r.exponent = rounded.exponent;
    return r;
}


// The nearest integer, a tie going to the even one, from the mantissa's bits;
// beyond 2^62 as lrint gives it.
std::int32_t Round(Extended x)
{
    if (x.kind != Extended::Kind::Finite || x.exponent > -2)
        return static_cast<std::int32_t>(std::lrint(static_cast<long double>(x)));
    if (x.mantissa == 0 || x.exponent < -65)
        return 0;
    const int shift = -x.exponent; // 2 to 65
    const U128 m = x.mantissa;
    std::uint64_t whole = std::uint64_t(m >> shift);
    const U128 rest = m & ((U128(1) << shift) - 1);
    const U128 half = U128(1) << (shift - 1);
    if (rest > half || (rest == half && (whole & 1)))
        ++whole;
    const std::int64_t value = x.negative ? -std::int64_t(whole) : std::int64_t(whole);
    return static_cast<std::int32_t>(value);
}

} // namespace equitide

namespace {

// Double-double arithmetic (hi + lo, |lo| at most half a unit of hi's last
// place): about 106 bits, enough to round a cosine, sine or arc tangent to
// 64 bits correctly but where the exact value lies within 2^-100 of a tie.
// Every step is an exact transformation of doubles: no fused multiply-add
// is assumed, none may be contracted (-ffp-contract=off).
struct DD {
    double hi, lo;
};

DD TwoSum(double a, double b)
{
    const double s = a + b;
    const double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

DD QuickTwoSum(double a, double b)
{
    const double s = a + b;
    return {s, b - (s - a)};
}

// Dekker's product: a and b split into halves of 26 bits.
DD TwoProduct(double a, double b)
{
    constexpr double Splitter = 134217729.0; // 2^27 + 1
    const double p = a * b;
    const double ta = Splitter * a, tb = Splitter * b;
    const double ah = ta - (ta - a), al = a - ah;
    const double bh = tb - (tb - b), bl = b - bh;
    return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

DD Add(DD a, DD b)
{
    DD s = TwoSum(a.hi, b.hi);
    const DD t = TwoSum(a.lo, b.lo);
    s.lo += t.hi;
    s = QuickTwoSum(s.hi, s.lo);
    s.lo += t.lo;
    return QuickTwoSum(s.hi, s.lo);
}

DD Negate(DD a) { return {-a.hi, -a.lo}; }

DD Multiply(DD a, DD b)
{
    DD p = TwoProduct(a.hi, b.hi);
    p.lo += a.hi * b.lo + a.lo * b.hi;
    return QuickTwoSum(p.hi, p.lo);
}

DD Multiply(DD a, double b)
{
    DD p = TwoProduct(a.hi, b);
    p.lo += a.lo * b;
    return QuickTwoSum(p.hi, p.lo);
}

DD Divide(DD a, DD b)
{
    const double q1 = a.hi / b.hi;
    DD r = Add(a, Negate(Multiply(b, q1)));
    const double q2 = r.hi / b.hi;
    r = Add(r, Negate(Multiply(b, q2)));
    const double q3 = r.hi / b.hi;
    return Add(QuickTwoSum(q1, q2), DD{q3, 0});
}

// pi/2 in three doubles, 159 bits: the reduction of angles near a multiple
// of pi/2 (the Sun straight up) keeps its relative accuracy.
constexpr double HalfPi1 = 1.570796326794896558e+00;
constexpr double HalfPi2 = 6.123233995736766036e-17;
constexpr double HalfPi3 = -1.497384904859169700e-33;

// 1/n! for n = 0 to 31.
struct InverseFactorials {
    DD value[32];
    InverseFactorials()
    {
        value[0] = {1, 0};
        for (int n = 1; n < 32; ++n)
            value[n] = Divide(value[n - 1], DD{double(n), 0});
    }
};

const InverseFactorials& Factorials()
{
    static const InverseFactorials table;
    return table;
}

// sin r and cos r for |r| <= pi/4, by their Taylor series to r^31 and r^30.
void SinCosReduced(DD r, DD& sine, DD& cosine)
{
    const InverseFactorials& f = Factorials();
    const DD r2 = Multiply(r, r);
    DD s = f.value[31], c = f.value[30];
    for (int n = 29; n >= 1; n -= 2) {
        s = Add(f.value[n], Negate(Multiply(s, r2)));
        c = Add(f.value[n - 1], Negate(Multiply(c, r2)));
    }
    sine = Multiply(s, r);
    cosine = c;
}

// The angles this arithmetic reduces; beyond, the 113-bit type's functions.
constexpr double LargestReduced = 1e6;

// sin x and cos x of x = hi + lo, |x| <= LargestReduced.
void SinCos(DD x, DD& sine, DD& cosine)
{
    const double k = std::nearbyint(x.hi / HalfPi1);
    // x - k pi/2: k has at most 20 bits, each product is exact in two doubles.
    DD r = Add(x, Negate(TwoProduct(k, HalfPi1)));
    r = Add(r, Negate(TwoProduct(k, HalfPi2)));
    r = Add(r, DD{-k * HalfPi3, 0});
    DD s, c;
    SinCosReduced(r, s, c);
    switch (static_cast<long long>(k) & 3) {
    case 0: sine = s; cosine = c; break;
    case 1: sine = c; cosine = Negate(s); break;
    case 2: sine = Negate(s); cosine = Negate(c); break;
    default: sine = Negate(c); cosine = s; break;
    }
}

} // namespace

namespace equitide {

// x as hi + lo: its 64-bit mantissa fits in two doubles.
static DD ToDD(Extended x)
{
    const double hi = static_cast<double>(x);
    return {hi, static_cast<double>(x - Extended(hi))};
}

// hi + lo rounded once to 64 bits: the sum of two doubles is exact.
static Extended FromDD(DD x) { return Extended(x.hi) + Extended(x.lo); }

static bool Reducible(Extended x)
{
    const double d = static_cast<double>(x);
    return std::isfinite(d) && std::fabs(d) <= LargestReduced;
}

// Below 2^-40 the cosine rounds to 1 and the sine to x itself: x^2 / 2 lies
// far below half a unit of the last place.
static bool Tiny(Extended x)
{
    const double d = static_cast<double>(x);
    return std::fabs(d) < 0x1p-40;
}

Extended Cos(Extended x)
{
    if (Tiny(x))
        return Extended(1);
    if (!Reducible(x))
        return Extended::FromWide(WideCos(x.ToWide()));
    DD s, c;
    SinCos(ToDD(x), s, c);
    return FromDD(c);
}

Extended Sin(Extended x)
{
    if (Tiny(x))
        return x; // zeros keep their sign
    if (!Reducible(x))
        return Extended::FromWide(WideSin(x.ToWide()));
    DD s, c;
    SinCos(ToDD(x), s, c);
    return FromDD(s);
}

// From the double arc tangent a of the leading parts, one correction:
// atan2(y, x) = a + atan(t), t = (y cos a - x sin a) / (x cos a + y sin a),
// and |t| < 2^-50 makes atan(t) = t to far below the last bit. On an axis,
// and for values no double holds, the 113-bit type's function.
Extended Atan2(Extended y, Extended x)
{
    const double yd = static_cast<double>(y), xd = static_cast<double>(x);
    if (yd == 0 || xd == 0 || !std::isfinite(yd) || !std::isfinite(xd) || std::fabs(yd) > 1e300 || std::fabs(xd) > 1e300
        || std::fabs(yd) < 1e-300 || std::fabs(xd) < 1e-300)
        return Extended::FromWide(WideAtan2(y.ToWide(), x.ToWide()));
    const double a = std::atan2(yd, xd);
    DD s, c;
    SinCos(DD{a, 0}, s, c);
    const DD yy = ToDD(y), xx = ToDD(x);
    const DD numerator = Add(Multiply(yy, c), Negate(Multiply(xx, s)));
    const DD denominator = Add(Multiply(xx, c), Multiply(yy, s));
    return FromDD(Add(DD{a, 0}, Divide(numerator, denominator)));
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

#if EQUITIDE_EXTENDED_IS_LONG_DOUBLE
std::int32_t Round(Extended x)
{
    // lrint rounds in the current mode, which the program leaves at nearest-even.
    return static_cast<std::int32_t>(std::lrint(static_cast<long double>(x)));
}
#endif

double ProfileAngle(int k)
{
    if (k == 0)
        return 0;
    return static_cast<double>((k * TwoPi) * 0.015625L);
}

// Extended(hi) and Extended(lo) are exact; their sum rounds hi + lo once to
// 64 bits, on the x87 unit as in the emulation.
TSunDirection ReducedSunDirection(double sunAngle)
{
    const TPreciseDirection d = PreciseDirection(sunAngle);
    return {Extended(d.CosHi) + Extended(d.CosLo), Extended(d.SinHi) + Extended(d.SinLo)};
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
