// The scene's extended real: a 64-bit mantissa, every result rounded to
// nearest, ties to even, as the x87 unit rounds. Where long double is that
// format (x86-64's x87 unit) it is long double itself. Elsewhere (the long
// double of WebAssembly and of ARM has a 113-bit mantissa, computed in
// software) it is a value held in the processor's own integers: each sum,
// difference, product and quotient is formed exactly and rounded once to 64
// bits (Extended.cpp), so that every result is the x87 unit's. The x87
// unit's results are given for values in the range of doubles' normal
// numbers; the scene's lie well inside it (beyond, there is no overflow to
// infinity and no gradual underflow).
// EQUITIDE_EMULATED_EXTENDED selects the integer form on x86-64 too, so that
// it can be checked against the real thing.
#pragma once

#include <cfloat>
#include <cstdint>

namespace equitide {

#if LDBL_MANT_DIG == 64 && !defined(EQUITIDE_EMULATED_EXTENDED)
#define EQUITIDE_EXTENDED_IS_LONG_DOUBLE 1

using Extended = long double;

#else
#define EQUITIDE_EXTENDED_IS_LONG_DOUBLE 0

class Extended {
public:
    Extended() = default;
    // Rounds x to 64 bits; a long double literal such as 0.1L thus becomes the
    // constant the x87 unit holds.
    Extended(long double x);
    // Exact.
    Extended(double x);
    Extended(int x);

    explicit operator double() const;
    // Exact: the value has a 64-bit mantissa.
    explicit operator long double() const;

    friend Extended operator+(Extended a, Extended b);
    friend Extended operator-(Extended a, Extended b);
    friend Extended operator*(Extended a, Extended b);
    friend Extended operator/(Extended a, Extended b);

private:
    // Where the representation is read and rounded into (ExtendedBits.h).
    friend struct ExtendedBits;

    enum class Kind : std::uint8_t { Finite, Infinite, NaN };

    // A finite value is (-1)^negative * mantissa * 2^exponent, the mantissa's
    // top bit set, or zero (mantissa 0) with its sign.
    std::uint64_t mantissa = 0;
    std::int32_t exponent = 0;
    bool negative = false;
    Kind kind = Kind::Finite;
};

#endif

// The nearest integer to x, a tie going to the even one, taken from the
// extended value itself; beyond 2^62 as lrint gives it.
std::int32_t Round(Extended x);

} // namespace equitide
