// The canvas's text face from FreeType (private to the forms library): the
// face compiled into the program, rasterised and kept glyph by glyph. The
// tool that bakes the table for the builds without FreeType (the web page,
// Windows) reads it too.
#pragma once

#include "Face.h"

#include <string_view>
#include <unordered_map>

struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace equitide {

struct Face::Source {
    explicit Source(FaceMemory& memory);
    ~Source();
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    struct Cached {
        Glyph glyph;
        long advance; // in 1/64 pixel
    };

    Text Lay(std::string_view utf8);
    const Cached& GlyphAt(unsigned index);

    void Open();
    void Close() noexcept;
    Text LayOpen(std::string_view utf8);

    FaceMemory& memory_;
    struct Heap;
    Heap* heap_ = nullptr;
    FT_LibraryRec_* library_ = nullptr;
    FT_FaceRec_* face_ = nullptr;
    int baseline_ = 0;
    int lineHeight_ = 0;
    std::unordered_map<unsigned, Cached> glyphs_;
};

} // namespace equitide
