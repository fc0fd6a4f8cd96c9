// The cosine, sine and arc tangent of the extended reals held in integers,
// in double-double arithmetic (about 106 bits) and rounded once to 64 bits:
// correct but where the exact value lies within 2^-100 of a tie. For
// arguments that arithmetic does not take, the 113-bit type's functions,
// rounded once. Where the extended real is long double, the C library's
// functions are used instead (ExtendedMath.h) and nothing is compiled here.
#include "scene/ExtendedMath.h"

#if !EQUITIDE_EXTENDED_IS_LONG_DOUBLE

#include "ExtendedBits.h"
#include "tide/DoubleDouble.h"

#include <cmath>

#if LDBL_MANT_DIG == 64
#include <quadmath.h>
#endif

namespace equitide {

namespace {

using Wide = ExtendedWide;

using doubledouble::Add;
using doubledouble::DD;
using doubledouble::Divide;
using doubledouble::Multiply;
using doubledouble::Negate;
using doubledouble::TwoProduct;

#if LDBL_MANT_DIG == 64
Wide WideCos(Wide x) { return cosq(x); }
Wide WideSin(Wide x) { return sinq(x); }
Wide WideAtan2(Wide y, Wide x) { return atan2q(y, x); }
#else
Wide WideCos(Wide x) { return std::cos(x); }
Wide WideSin(Wide x) { return std::sin(x); }
Wide WideAtan2(Wide y, Wide x) { return std::atan2(y, x); }
#endif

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

// x as hi + lo: its 64-bit mantissa fits in two doubles.
DD ToDD(Extended x)
{
    const double hi = static_cast<double>(x);
    return {hi, static_cast<double>(x - Extended(hi))};
}

// hi + lo rounded once to 64 bits: the sum of two doubles is exact.
Extended FromDD(DD x) { return Extended(x.hi) + Extended(x.lo); }

bool Reducible(Extended x)
{
    const double d = static_cast<double>(x);
    return std::isfinite(d) && std::fabs(d) <= LargestReduced;
}

// Below 2^-40 the cosine rounds to 1 and the sine to x itself: x^2 / 2 lies
// far below half a unit of the last place.
bool Tiny(Extended x)
{
    const double d = static_cast<double>(x);
    return std::fabs(d) < 0x1p-40;
}

} // namespace

Extended Cos(Extended x)
{
    if (Tiny(x))
        return Extended(1);
    if (!Reducible(x))
        return ExtendedBits::FromWide(WideCos(ExtendedBits::ToWide(x)));
    DD s, c;
    SinCos(ToDD(x), s, c);
    return FromDD(c);
}

Extended Sin(Extended x)
{
    if (Tiny(x))
        return x; // zeros keep their sign
    if (!Reducible(x))
        return ExtendedBits::FromWide(WideSin(ExtendedBits::ToWide(x)));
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
        return ExtendedBits::FromWide(WideAtan2(ExtendedBits::ToWide(y), ExtendedBits::ToWide(x)));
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
