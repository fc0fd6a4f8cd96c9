// A bitmap as a PNG file, made in memory.
#pragma once

#include "Graphics.h"

#include <stdexcept>
#include <string>

// A picture that cannot be encoded; the text is the reason.
class EEncodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The bitmap as the bytes of a PNG file (8-bit RGB): where they go is the
// caller's business. Throws EEncodeError when the bitmap has no pixels or the
// encoder fails, std::bad_alloc when the memory runs out. Nothing is printed.
std::string EncodePng(const TBitmap& bitmap);
