// The extended reals held in integers against the x87 unit itself: sums,
// differences, products, quotients, roundings to integers and to doubles of
// random values and of the hard cases (ties, carries, cancellation, long
// gaps between exponents, signed zeros), bit for bit.
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

static_assert(!EQUITIDE_EXTENDED_IS_LONG_DOUBLE && LDBL_MANT_DIG == 64,
              "built with the emulation, on a machine whose long double is the x87 type");

namespace {

using equitide::Extended;

// The 80 bits of an x87 value, as text.
std::string Bits(long double x)
{
    unsigned char bytes[10];
    std::memcpy(bytes, &x, sizeof bytes);
    std::string text;
    for (int i = 9; i >= 0; --i) {
        static const char digits[] = "0123456789abcdef";
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// A value with the given 64-bit mantissa (its top bit set) and exponent.
long double Value(std::uint64_t mantissa, int exponent, bool negative)
{
    const long double x = std::ldexp(static_cast<long double>(mantissa | std::uint64_t{1} << 63), exponent);
    return negative ? -x : x;
}

void ExpectSame(long double a, long double b)
{
    const Extended x(a), y(b);
    ASSERT_EQ(Bits(static_cast<long double>(x)), Bits(a));
    EXPECT_EQ(Bits(static_cast<long double>(x + y)), Bits(a + b)) << Bits(a) << " + " << Bits(b);
    EXPECT_EQ(Bits(static_cast<long double>(x - y)), Bits(a - b)) << Bits(a) << " - " << Bits(b);
    EXPECT_EQ(Bits(static_cast<long double>(x * y)), Bits(a * b)) << Bits(a) << " * " << Bits(b);
    if (b != 0) {
        EXPECT_EQ(Bits(static_cast<long double>(x / y)), Bits(a / b)) << Bits(a) << " / " << Bits(b);
    }
    EXPECT_EQ(static_cast<double>(x), static_cast<double>(a)) << Bits(a);
    if (std::fabs(a) < 1e15L) {
        EXPECT_EQ(equitide::Round(x), static_cast<std::int32_t>(std::lrint(a))) << Bits(a);
    }
}

TEST(Extended, HardCasesEqualTheX87Unit)
{
    const std::uint64_t one = std::uint64_t{1} << 63;
    const long double cases[][2]{
        {0.0L, -0.0L}, {-0.0L, -0.0L}, {1.0L, -1.0L}, {0.1L, 0.2L}, {0.4L, -0.4L}, {0.5L, 1e-30L},
        // Ties of the sum: the smaller's bits end exactly half a unit below.
        {Value(one, 0, false), Value(one, -64, false)},
        {Value(one + 1, 0, false), Value(one, -64, false)},
        {Value(one, 0, false), Value(one, -64, true)},
        {Value(~std::uint64_t{0}, 0, false), Value(one, -64, false)}, // carries into the next binade
        // Just beyond half, by bits far below the window.
        {Value(one, 0, false), Value(one + 1, -64, false)},
        {Value(one, 0, false), Value(one + 1, -64, true)},
        {Value(one, 0, false), Value(one | 1, -130, true)}, // a long gap, subtracting
        {Value(one, 0, false), Value(one, -200, true)},
        // Cancellation.
        {Value(one | 12345, 0, false), Value(one | 12344, 0, true)},
        {Value(one, 0, false), Value(~std::uint64_t{0}, -1, true)},
        // Halves and ties of integers.
        {2.5L, 0.0L}, {3.5L, 0.0L}, {-2.5L, 0.0L}, {0.5L, 0.0L}, {-0.5L, 0.0L}, {0.49999999999999999995L, 0.0L},
        {1e-300L, 1e300L},
    };
    for (const auto& c : cases)
        ExpectSame(c[0], c[1]);
}

TEST(Extended, RandomValuesEqualTheX87Unit)
{
    std::mt19937_64 random(20261219);
    for (int i = 0; i < 200000; ++i) {
        // Mantissas with runs of equal bits make ties and carries likely.
        const auto mantissa = [&] {
            const std::uint64_t bits = random();
            switch (random() % 4) {
            case 0: return bits;
            case 1: return bits | ((std::uint64_t{1} << (random() % 64)) - 1);
            case 2: return bits & ~((std::uint64_t{1} << (random() % 64)) - 1);
            default: return std::uint64_t{1} << 63 | (random() % 2) << (random() % 63);
            }
        };
        const int ea = int(random() % 80) - 40;
        const int eb = ea - int(random() % 140) + 5;
        ExpectSame(Value(mantissa(), ea, random() % 2), Value(mantissa(), eb, random() % 2));
        if (HasFailure())
            break;
    }
}

} // namespace
