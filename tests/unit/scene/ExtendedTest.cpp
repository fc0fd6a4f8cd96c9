// The extended reals held in integers against the x87 unit itself: sums,
// differences, products, quotients, roundings to integers and to doubles of
// random values and of the hard cases (ties, carries, cancellation, long
// gaps between exponents, signed zeros), bit for bit.
#include "scene/Extended.h"
#include "scene/ExtendedMath.h"

#include <gtest/gtest.h>
#include <quadmath.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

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
        {0x1p-1022L, 0x1.0000000000006p-1017L}, // doubles' smallest normals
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

// The cosine, sine and arc tangent, computed in double-double, against the
// 113-bit results rounded to 64 bits: over random angles and pointer offsets,
// angles near multiples of pi/2 (where the reduction cancels most bits) and
// the Sun's start.
long double Rounded(__float128 x) { return static_cast<long double>(x); }

TEST(Extended, FunctionsAreThe113BitOnesRounded)
{
    std::mt19937_64 random(1219);
    std::uniform_real_distribution<double> angle(-13.0, 13.0);
    std::vector<long double> angles{1.5707963267948966L, -3.141592653589793L, 3.141592653589793L, 0.0L, -0.0L,
                                    1e-20L, -1e-310L, 1e-4000L, 0x1p-40L, -0x1.fffp-41L, 4.71238898038469L,
                                    6.283185307179586L};
    for (int i = 0; i < 100000; ++i)
        angles.push_back(i % 3 == 0 ? std::nearbyint(angle(random) / 1.5707963267948966) * 1.5707963267948966L
                                          + std::ldexp(angle(random), -40 - int(random() % 20))
                                    : angle(random) + std::ldexp(static_cast<long double>(random() >> 11), -120));
    int wrong = 0;
    for (const long double a : angles) {
        const Extended x(a);
        const __float128 wide = static_cast<long double>(x);
        wrong += Bits(static_cast<long double>(equitide::Cos(x))) != Bits(Rounded(cosq(wide)));
        wrong += Bits(static_cast<long double>(equitide::Sin(x))) != Bits(Rounded(sinq(wide)));
    }
    EXPECT_EQ(wrong, 0);
    wrong = 0;
    for (int i = 0; i < 100000; ++i) {
        // Offsets from a picture's centre, as a press gives them, and others.
        const long double y = i % 2 ? (int(random() % 8193) - 4096) + 0.5L * (random() % 2)
                                    : angle(random) * std::ldexp(1.0L, int(random() % 40) - 20);
        const long double x = i % 2 ? (int(random() % 8193) - 4096) + 0.5L * (random() % 2)
                                    : angle(random) * std::ldexp(1.0L, int(random() % 40) - 20);
        const long double got = static_cast<long double>(equitide::Atan2(Extended(y), Extended(x)));
        wrong += Bits(got) != Bits(Rounded(atan2q(y, x)));
    }
    EXPECT_EQ(wrong, 0);
}

} // namespace
