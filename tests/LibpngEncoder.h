// A bitmap as PNG bytes made by libpng, with its default settings: what the
// program's own encoder must write too.
#pragma once

#include "forms/Png.h"

#include <string>

std::string EncodePngWithLibpng(const TBitmap& bitmap);
