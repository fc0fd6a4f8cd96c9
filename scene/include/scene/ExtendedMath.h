// The cosine, sine and arc tangent of the scene's extended reals, each the
// exact value rounded once to 64 bits: the C library's long double functions
// where the extended real is long double, and elsewhere double-double
// arithmetic rounded to 64 bits (ExtendedMath.cpp).
#pragma once

#include "scene/Extended.h"

#include <cmath>

namespace equitide {

#if EQUITIDE_EXTENDED_IS_LONG_DOUBLE

inline Extended Cos(Extended x) { return std::cos(x); }
inline Extended Sin(Extended x) { return std::sin(x); }
inline Extended Atan2(Extended y, Extended x) { return std::atan2(y, x); }

#else

Extended Cos(Extended x);
Extended Sin(Extended x);
Extended Atan2(Extended y, Extended x);

#endif

} // namespace equitide
