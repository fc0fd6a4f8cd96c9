// The representation of the extended reals held in integers, for the units
// that compute with it (Extended.cpp, ExtendedMath.cpp): the one routine that
// rounds an exact result to 64 bits, the rounding to integers, and the
// conversions to and from the 113-bit type that the functions fall back on.
#pragma once

#include "scene/Extended.h"

#if !EQUITIDE_EXTENDED_IS_LONG_DOUBLE

#include <cstdint>
#include <optional>

namespace equitide {

// The 113-bit floating-point type: long double where it has that format,
// GCC's __float128 (libquadmath's functions) beside the x87 unit.
#if LDBL_MANT_DIG == 64
__extension__ typedef __float128 ExtendedWide;
#elif LDBL_MANT_DIG == 113
using ExtendedWide = long double;
#else
#error "no 113-bit floating-point type to compute the extended reals' functions in"
#endif

__extension__ typedef unsigned __int128 ExtendedU128;

struct ExtendedBits {
    using Kind = Extended::Kind;

    // The finite value (-1)^negative * significand * 2^scale, significand
    // nonzero, rounded to 64 bits, to nearest, ties to even. sticky says that
    // the exact value lies a little above significand * 2^scale (by less than
    // one unit of significand's last bit): the bits that the operation
    // dropped below it. Every arithmetic result and every narrowing
    // conversion is rounded here, once.
    static Extended RoundPack(bool negative, ExtendedU128 significand, std::int64_t scale, bool sticky);

    // The nearest integer to x, a tie going to the even one, where |x| < 2^62;
    // nothing for larger values, infinities and NaN.
    static std::optional<std::int64_t> NearestInteger(Extended x);

    // x rounded once to 64 bits, by RoundPack.
    static Extended FromWide(ExtendedWide x);
    // Exact: 113 bits hold every value of the extended reals.
    static ExtendedWide ToWide(Extended x);
};

} // namespace equitide

#endif
