// The extended cosine and sine of the profile's angles, kept between redraws.
#pragma once

#include "scene/Extended.h"

namespace equitide {

struct TDirection {
    Extended c;
    Extended s;
};

// Cos(phi) and Sin(phi) of the double phi taken as an extended real: the
// very values those functions return, looked up where they were computed
// before.
TDirection DirectionOf(double phi);

} // namespace equitide
