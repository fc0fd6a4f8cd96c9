#include "tide/Angle.h"
#include "tide/DoubleDouble.h"

#include <cmath>
#include <cstdint>

namespace {

// The bits of 2/pi after the binary point, 32 to a word, the first word
// first: 2/pi = 0.A2F9836E 4E441529 ... (hexadecimal). The reduction of the
// largest double reads words up to the 39th. Computed with mpmath at 1600
// bits (floor(2/pi * 2^1280)) and checked against bc -l.
constexpr std::uint32_t TwoOverPi[40] = {
    0xA2F9836E, 0x4E441529, 0xFC2757D1, 0xF534DDC0, 0xDB629599, 0x3C439041, 0xFE5163AB, 0xDEBBC561,
    0xB7246E3A, 0x424DD2E0, 0x06492EEA, 0x09D1921C, 0xFE1DEB1C, 0xB129A73E, 0xE88235F5, 0x2EBB4484,
    0xE99C7026, 0xB45F7E41, 0x3991D639, 0x835339F4, 0x9C845F8B, 0xBDF9283B, 0x1FF897FF, 0xDE05980F,
    0xEF2F118B, 0x5A0A6D1F, 0x6D367ECF, 0x27CB09B7, 0x4F463F66, 0x9E5FEA2D, 0x7527BAC7, 0xEBE5F17B,
    0x3D0739F7, 0x8A5292EA, 0x6BFB5FB1, 0x1F8D5D08, 0x56033046, 0xFC7B6BAB, 0xF0CFBC20, 0x9AF4361D,
};

// The arithmetic of the fraction times pi/2 and of the series.
using doubledouble::Add;
using doubledouble::DD;
using doubledouble::Multiply;
using doubledouble::Negate;

// pi/2 = HalfPi.hi + HalfPi.lo within 2^-109 of itself.
constexpr DD HalfPi = {0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54};

// 1/n! for n = 0 to 28, each the double nearest it plus the double nearest
// the rest; computed with mpmath at 300 bits.
constexpr DD InverseFactorial[29] = {
    {0x1.0000000000000p+0, 0x0.0p+0},
    {0x1.0000000000000p+0, 0x0.0p+0},
    {0x1.0000000000000p-1, 0x0.0p+0},
    {0x1.5555555555555p-3, 0x1.5555555555555p-57},
    {0x1.5555555555555p-5, 0x1.5555555555555p-59},
    {0x1.1111111111111p-7, 0x1.1111111111111p-63},
    {0x1.6c16c16c16c17p-10, -0x1.f49f49f49f49fp-65},
    {0x1.a01a01a01a01ap-13, 0x1.a01a01a01a01ap-73},
    {0x1.a01a01a01a01ap-16, 0x1.a01a01a01a01ap-76},
    {0x1.71de3a556c734p-19, -0x1.c154f8ddc6c00p-73},
    {0x1.27e4fb7789f5cp-22, 0x1.cbbc05b4fa99ap-76},
    {0x1.ae64567f544e4p-26, -0x1.c062e06d1f209p-80},
    {0x1.1eed8eff8d898p-29, -0x1.2aec959e14c06p-83},
    {0x1.6124613a86d09p-33, 0x1.f28e0cc748ebep-87},
    {0x1.93974a8c07c9dp-37, 0x1.05d6f8a2efd1fp-92},
    {0x1.ae7f3e733b81fp-41, 0x1.1d8656b0ee8cbp-97},
    {0x1.ae7f3e733b81fp-45, 0x1.1d8656b0ee8cbp-101},
    {0x1.952c77030ad4ap-49, 0x1.ac981465ddc6cp-103},
    {0x1.6827863b97d97p-53, 0x1.eec01221a8b0bp-107},
    {0x1.2f49b46814157p-57, 0x1.2650f61dbdcb4p-112},
    {0x1.e542ba4020225p-62, 0x1.ea72b4afe3c2fp-120},
    {0x1.71b8ef6dcf572p-66, -0x1.d043ae40c4647p-120},
    {0x1.0ce396db7f853p-70, -0x1.aebcdbd20331cp-124},
    {0x1.761b41316381ap-75, -0x1.3423c7d91404fp-130},
    {0x1.f2cf01972f578p-80, -0x1.9ada5fcc1ab14p-135},
    {0x1.3f3ccdd165fa9p-84, -0x1.58ddadf344487p-139},
    {0x1.88e85fc6a4e5ap-89, -0x1.71c37ebd16540p-143},
    {0x1.d1ab1c2dccea3p-94, 0x1.054d0c78aea14p-149},
    {0x1.0a18a2635085dp-98, 0x1.b9e2e28e1aa54p-153},
};

// The words of 2/pi that one reduction multiplies: 288 bits, so that the
// product keeps more than 250 bits after the binary point, and the words
// left out below change it by less than 2^-200. No double lies closer than
// 2^-62 quarter turns to a multiple of pi/2 (the closest, 6381956970095103
// 2^797, lies 2^-61.5 away), so the fraction's leading 106 bits are exact.
constexpr int Words = 9;
// The product of a 53-bit mantissa and those words.
constexpr int ProductWords = Words + 2;

// count <= 64 bits of a little-endian array of 32-bit words, from bit low
// upward; bits below bit 0 read as zeros.
std::uint64_t Bits(const std::uint32_t* words, int low, int count)
{
    std::uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i) {
        const int bit = low + i;
        value = value << 1 | (bit >= 0 ? (words[bit / 32] >> (bit % 32) & 1) : 0);
    }
    return value;
}

// Clears the bits from bit s upward of a ProductWords-word number.
void KeepBelow(std::uint32_t* words, int s)
{
    for (int i = 0; i < ProductWords; ++i) {
        const int below = s - 32 * i; // how many of word i's bits lie below s
        if (below <= 0)
            words[i] = 0;
        else if (below < 32)
            words[i] &= (std::uint32_t{1} << below) - 1;
    }
}

// sin r and cos r for |r| <= pi/4 (r = Hi + Lo), by their Taylor series to
// r^27 and r^28: the next terms lie below 2^-110 of the results.
void SinCosReduced(DD r, DD& sine, DD& cosine)
{
    const DD r2 = Multiply(r, r);
    DD s = InverseFactorial[27], c = InverseFactorial[28];
    for (int n = 25; n >= 1; n -= 2) {
        s = Add(InverseFactorial[n], Negate(Multiply(s, r2)));
        c = Add(InverseFactorial[n + 1], Negate(Multiply(c, r2)));
    }
    c = Add(InverseFactorial[0], Negate(Multiply(c, r2)));
    sine = Multiply(s, r);
    cosine = c;
}

} // namespace

TReducedAngle ReduceAngle(double x)
{
    const double magnitude = std::fabs(x);
    if (!(magnitude > 0x1.921fb54442d18p-1) || !std::isfinite(x)) // within pi/4 (the double below it), or no number
        return {0, x, 0};

    // |x| = m 2^e with a 53-bit integer m.
    int exponent = 0;
    const double fraction = std::frexp(magnitude, &exponent);
    const auto m = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    const int e = exponent - 53;

    // x 2/pi is the sum of m TwoOverPi[j] 2^(e - 32 (j + 1)). The words whose
    // terms are multiples of 4 (e - 32 (j + 1) >= 2) add whole turns and are
    // left out; the product of m and the next Words words then has s bits
    // after the binary point.
    const int first = e >= 34 ? (e - 34) / 32 + 1 : 0;
    const int s = 32 * (first + Words) - e;
    std::uint32_t product[ProductWords] = {};
    const std::uint64_t halves[2] = {m & 0xFFFFFFFF, m >> 32};
    for (int i = 0; i < Words; ++i) {
        const std::uint64_t word = TwoOverPi[first + Words - 1 - i]; // word i, the lowest first
        std::uint64_t carry = 0;
        for (int k = 0; k < 2; ++k) {
            const std::uint64_t t = word * halves[k] + product[i + k] + carry;
            product[i + k] = static_cast<std::uint32_t>(t);
            carry = t >> 32;
        }
        for (int k = i + 2; carry != 0 && k < ProductWords; ++k) {
            const std::uint64_t t = product[k] + carry;
            product[k] = static_cast<std::uint32_t>(t);
            carry = t >> 32;
        }
    }

    // The whole quarter turns modulo 4, and the fraction f of a quarter turn
    // (the bits below s). From a half on, the remainder is taken from the
    // next quarter turn, negative: x = (quadrant + f) pi/2, |f| <= 1/2.
    int quadrant = static_cast<int>(Bits(product, s, 2));
    std::uint32_t* f = product;
    KeepBelow(f, s);
    const bool fromNext = Bits(f, s - 1, 1) != 0;
    if (fromNext) {
        // 2^s - f: the two's complement, within the fraction's bits.
        std::uint64_t carry = 1;
        for (int i = 0; i < ProductWords; ++i) {
            const std::uint64_t t = std::uint64_t(~f[i]) + carry;
            f[i] = static_cast<std::uint32_t>(t);
            carry = t >> 32;
        }
        KeepBelow(f, s);
        quadrant = (quadrant + 1) & 3;
    }

    // The leading 106 bits of |f| as two doubles, each exact; the rest lies
    // below 2^-105 of f.
    int top = 32 * ProductWords - 1;
    while (top >= 0 && Bits(f, top, 1) == 0)
        --top;
    if (top < 0)
        return {quadrant, 0, 0}; // not reached: x is never a whole multiple of pi/2
    const DD quarters = {std::ldexp(static_cast<double>(Bits(f, top - 52, 53)), top - 52 - s),
                         std::ldexp(static_cast<double>(Bits(f, top - 105, 53)), top - 105 - s)};
    DD r = Multiply(quarters, HalfPi);
    if (fromNext)
        r = Negate(r);
    if (x < 0) {
        r = Negate(r);
        quadrant = (4 - quadrant) & 3;
    }
    return {quadrant, r.hi, r.lo};
}

TPreciseDirection PreciseDirection(double x)
{
    const TReducedAngle reduced = ReduceAngle(x);
    DD s, c;
    SinCosReduced({reduced.Hi, reduced.Lo}, s, c);
    // cos and sin of quadrant * pi/2 + r.
    switch (reduced.Quadrant) {
    case 0: return {c.hi, c.lo, s.hi, s.lo};
    case 1: return {-s.hi, -s.lo, c.hi, c.lo};
    case 2: return {-c.hi, -c.lo, -s.hi, -s.lo};
    default: return {s.hi, s.lo, -c.hi, -c.lo};
    }
}
