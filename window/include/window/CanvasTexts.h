// The texts that the window draws on its canvas, every one of them. The
// programs that carry the face as a baked table (the web page, Windows) hold
// the glyphs of these characters alone: the build reads this list
// (cmake/CanvasTexts.cmake, one text a line, in plain double quotes) and
// bakes their glyphs, and the tests check that every text the drawing gives
// is here and that the table holds its glyphs.
#pragma once

#include <array>
#include <string_view>

namespace equitide {

inline constexpr std::array<std::string_view, 2> CanvasTexts{
    " Mond ",
    " Sonne ",
};

// The labels, with a space each side: their opaque cells cut a gap into the
// lines beneath.
inline constexpr std::string_view MoonLabel = CanvasTexts[0];
inline constexpr std::string_view SunLabel = CanvasTexts[1];

} // namespace equitide
