// The extended reals held in integers: the conversions, the four operations
// and the rounding that each of them ends in. Each operation forms its exact
// result, or the leading bits of it and a sticky bit for the rest, in a
// 128-bit integer and hands it to RoundPack, which alone rounds to 64 bits.
// Where the extended real is long double, only Round is compiled here.
#include "ExtendedBits.h"

#include <cmath>

#if !EQUITIDE_EXTENDED_IS_LONG_DOUBLE

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

namespace equitide {

namespace {

using U128 = ExtendedU128;
using Wide = ExtendedWide;

int LeadingZeros(U128 x)
{
    const auto high = std::uint64_t(x >> 64);
    return high != 0 ? std::countl_zero(high) : 64 + std::countl_zero(std::uint64_t(x));
}

// A power of two as a double, for the exponents of normal doubles.
double PowerOfTwo(int k)
{
    const std::uint64_t bits = std::uint64_t(k + 1023) << 52;
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// The shifts of 128-bit integers by a variable count, from the 64-bit
// halves: processors without 128-bit shifts (WebAssembly's) would otherwise
// call a library routine for each. x >> count and 2^count, count 0 to 127.
U128 ShiftRight(U128 x, int count)
{
    const auto high = std::uint64_t(x >> 64);
    const auto low = std::uint64_t(x);
    if (count == 0)
        return x;
    if (count < 64)
        return U128(high >> count) << 64 | (low >> count | high << (64 - count));
    return high >> (count - 64);
}

U128 PowerOfTwoU128(int count)
{
    if (count < 64)
        return std::uint64_t{1} << count;
    return U128(std::uint64_t{1} << (count - 64)) << 64;
}

// x / 2^shift (shift 1 to 127) rounded to the nearest integer, ties to even;
// sticky says that x lies a little above its value (by less than one unit
// of its last bit), which decides a tie upward. The one step that rounds:
// RoundPack takes every result to 64 bits with it, NearestInteger to an
// integer.
U128 ShiftRoundingToEven(U128 x, int shift, bool sticky)
{
    const U128 whole = ShiftRight(x, shift);
    const U128 rest = x & (PowerOfTwoU128(shift) - 1);
    const U128 half = PowerOfTwoU128(shift - 1);
    const bool up = rest > half || (rest == half && (sticky || (whole & 1) != 0));
    return up ? whole + 1 : whole;
}

} // namespace

Extended ExtendedBits::RoundPack(bool negative, U128 significand, std::int64_t scale, bool sticky)
{
    Extended r;
    r.negative = negative;
    const int top = 127 - LeadingZeros(significand);
    if (top <= 63) { // fits, and sticky bits below the last can only exist where the significand is wide
        r.mantissa = std::uint64_t(significand) << (63 - top);
        r.exponent = std::int32_t(scale - (63 - top));
        return r;
    }
    const int shift = top - 63;
    const U128 rounded = ShiftRoundingToEven(significand, shift, sticky);
    std::int64_t exponent = scale + shift;
    if (rounded >> 64 != 0) { // rounded up into the next binade: 2^64
        r.mantissa = std::uint64_t{1} << 63;
        ++exponent;
    } else {
        r.mantissa = std::uint64_t(rounded);
    }
    r.exponent = std::int32_t(exponent);
    return r;
}

std::optional<std::int64_t> ExtendedBits::NearestInteger(Extended x)
{
    if (x.kind != Kind::Finite || x.exponent > -2)
        return std::nullopt;
    if (x.mantissa == 0 || x.exponent < -65)
        return 0;
    const auto whole = std::uint64_t(ShiftRoundingToEven(x.mantissa, -x.exponent, false)); // below 2^62
    return x.negative ? -std::int64_t(whole) : std::int64_t(whole);
}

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
Extended ExtendedBits::FromWide(Wide x)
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
    return RoundPack(e.negative, significand, std::int64_t(biased != 0 ? biased : 1) - 16383 - 112, false);
}

Wide ExtendedBits::ToWide(Extended x)
{
    if (x.kind != Kind::Finite)
        return Wide(static_cast<double>(x));
    std::uint64_t words[2] = {0, x.negative ? std::uint64_t{1} << 63 : 0};
    if (x.mantissa != 0) {
        // The mantissa's 63 bits after the leading one become the fraction's top.
        const std::int64_t biased = std::int64_t(x.exponent) + 63 + 16383;
        const U128 fraction = U128(x.mantissa & ~(std::uint64_t{1} << 63)) << 49;
        words[0] = std::uint64_t(fraction);
        words[1] |= std::uint64_t(biased) << 48 | std::uint64_t(fraction >> 64);
    }
    Wide w;
    std::memcpy(&w, words, sizeof w);
    return w;
}

Extended::Extended(long double x) : Extended(ExtendedBits::FromWide(static_cast<Wide>(x))) {}

Extended::operator long double() const { return static_cast<long double>(ExtendedBits::ToWide(*this)); }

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
        small = ShiftRight(U128(b.mantissa) << 63, int(gap));
        sticky = gap > 63 && (b.mantissa & ((std::uint64_t{1} << (gap - 63)) - 1)) != 0;
    } else {
        sticky = true;
    }
    U128 sum;
    if (a.negative == b.negative) {
        sum = big + small;
    } else {
        // The bits lost below the window make the true difference a little
        // smaller: one unit less, and the rest above it sticky.
        sum = big - small - (sticky ? 1 : 0);
        if (sum == 0)
            return Extended(0); // an exact zero is +0
    }
    return ExtendedBits::RoundPack(a.negative, sum, std::int64_t(a.exponent) - 63, sticky);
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
    const bool negative = a.negative != b.negative;
    if (a.mantissa == 0 || b.mantissa == 0) {
        Extended zero;
        zero.negative = negative;
        return zero;
    }
    return ExtendedBits::RoundPack(negative, U128(a.mantissa) * b.mantissa, std::int64_t(a.exponent) + b.exponent,
                                   false);
}

// The quotient of the mantissas to 65 or 66 bits, the remainder sticky.
Extended operator/(Extended a, Extended b)
{
    if (a.kind != Extended::Kind::Finite || b.kind != Extended::Kind::Finite || b.mantissa == 0) {
        return Extended(static_cast<double>(a) / static_cast<double>(b));
    }
    const bool negative = a.negative != b.negative;
    if (a.mantissa == 0) {
        Extended zero;
        zero.negative = negative;
        return zero;
    }
    // a.mantissa * 2^64 / b.mantissa lies in (2^63, 2^65); one more bit below.
    const U128 numerator = U128(a.mantissa) << 64;
    const U128 quotient = numerator / b.mantissa;
    const U128 remainder = numerator % b.mantissa;
    const U128 twice = remainder << 1;
    const bool next = twice >= b.mantissa;
    const bool sticky = (next ? twice - b.mantissa : twice) != 0;
    return ExtendedBits::RoundPack(negative, quotient << 1 | (next ? 1 : 0),
                                   std::int64_t(a.exponent) - b.exponent - 65, sticky);
}

} // namespace equitide

#endif

namespace equitide {

// The integer form rounds from the mantissa's bits, within 2^62; beyond
// that, for no number, and always where the extended real is long double,
// lrint of the exact long double, which rounds in the current mode: the
// program leaves it at nearest-even.
std::int32_t Round(Extended x)
{
#if !EQUITIDE_EXTENDED_IS_LONG_DOUBLE
    if (const std::optional<std::int64_t> n = ExtendedBits::NearestInteger(x))
        return static_cast<std::int32_t>(*n);
#endif
    return static_cast<std::int32_t>(std::lrint(static_cast<long double>(x)));
}

} // namespace equitide
