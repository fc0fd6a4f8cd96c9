// A bitmap as PNG bytes made by libpng, with its default settings: what the
// program's own encoder must write too.
#pragma once

#include "forms/Png.h"

#include <string>
#include <vector>

std::string EncodePngWithLibpng(const TBitmap& bitmap);

// PNG bytes decoded by libpng into rows of red, green and blue bytes: what
// any reader of the file sees, whatever the encoders share.
struct DecodedPng {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};
DecodedPng DecodePngWithLibpng(const std::string& bytes);
