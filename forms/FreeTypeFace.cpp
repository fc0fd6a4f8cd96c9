// The canvas's text face from FreeType, with the face compiled into the
// program.
#include "private/FreeTypeFace.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_DRIVER_H
#include FT_MODULE_H

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

namespace equitide {

// The face's file, compiled into the program (see EmbedFile.cmake).
extern const unsigned char DejaVuSansData[];
extern const std::size_t DejaVuSansSize;

namespace {

// The canvas's size: a text line of 13 pixels.
constexpr FT_UInt PixelSize = 11;

// Hinted for black-and-white pixels, with the face's own instructions; the
// pen advances by the design widths, so that a text's width does not depend
// on how each glyph is hinted.
constexpr FT_Int32 LoadFlags = FT_LOAD_DEFAULT | FT_LOAD_IGNORE_GLOBAL_ADVANCE_WIDTH | FT_LOAD_TARGET_MONO;

[[noreturn]] void Fail(FT_Error error, const char* what)
{
    if (FT_ERROR_BASE(error) == FT_Err_Out_Of_Memory)
        throw std::bad_alloc();
    char message[96];
    std::snprintf(message, sizeof message, "cannot %s of the text face: FreeType error 0x%02X", what, unsigned(error));
    throw std::runtime_error(message);
}

void Check(FT_Error error, const char* what)
{
    if (error != FT_Err_Ok)
        Fail(error, what);
}

// Bytes set aside while the hinting is primed: several times what FreeType
// asks for in all during the first glyph load of the face (19 KB).
constexpr std::size_t ReserveSize = 128 * 1024;


} // namespace

// FreeType's memory: the face's source and, while the hinting is primed, a
// reserve for the requests the source refuses. FreeType uses the hinting
// context it makes on the first hinted glyph load of a size without
// checking that it got one, so that load must not see a request fail: it
// runs once, when the face is opened, and if it had to draw on the reserve
// the face is dropped as if memory had run out.
struct Face::Source::Heap {
    explicit Heap(FaceMemory& memorySource) : source(memorySource) {}

    static Heap& Of(FT_Memory memory) { return *static_cast<Heap*>(memory->user); }

    static void* Allocate(FT_Memory memory, long size)
    {
        Heap& heap = Of(memory);
        void* block = heap.source.Allocate(std::size_t(size));
        return block != nullptr ? block : heap.FromReserve(std::size_t(size));
    }

    static void Release(FT_Memory memory, void* block)
    {
        Heap& heap = Of(memory);
        if (!heap.InReserve(block))
            heap.source.Release(block);
    }

    static void* Reallocate(FT_Memory memory, long oldSize, long newSize, void* block)
    {
        Heap& heap = Of(memory);
        const auto kept = std::size_t(std::min(oldSize, newSize));
        if (heap.InReserve(block)) {
            void* moved = Allocate(memory, newSize);
            if (moved != nullptr)
                std::memcpy(moved, block, kept);
            return moved;
        }
        void* grown = heap.source.Reallocate(block, std::size_t(oldSize), std::size_t(newSize));
        if (grown == nullptr && (grown = heap.FromReserve(std::size_t(newSize))) != nullptr) {
            std::memcpy(grown, block, kept);
            heap.source.Release(block);
        }
        return grown;
    }

    bool InReserve(const void* block) const
    {
        const auto at = reinterpret_cast<std::uintptr_t>(block), start = reinterpret_cast<std::uintptr_t>(reserve);
        return reserve != nullptr && at >= start && at - start < ReserveSize;
    }

    void* FromReserve(std::size_t size)
    {
        if (!priming)
            return nullptr;
        drewOnReserve = true;
        const std::size_t at = (used + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);
        if (reserve == nullptr || at > ReserveSize || size > ReserveSize - at)
            return nullptr;
        used = at + size;
        return reserve + at;
    }

    FaceMemory& source;
    FT_MemoryRec_ record{this, &Allocate, &Release, &Reallocate};
    unsigned char* reserve = nullptr;
    std::size_t used = 0;
    bool priming = false;
    bool drewOnReserve = false;
};

Face::Source::Source(FaceMemory& memory) : memory_(memory) { Open(); }

Face::Source::~Source() { Close(); }

Face::Face(FaceMemory& memory) : source_(std::make_unique<Source>(memory))
{
    baseline_ = source_->baseline_;
    lineHeight_ = source_->lineHeight_;
}

Face::~Face() = default;

Face::Text Face::Lay(std::string_view utf8) { return source_->Lay(utf8); }

void Face::Source::Open()
{
    try {
        heap_ = new Heap(memory_);
        Check(FT_New_Library(&heap_->record, &library_), "start the rasteriser");
        // Each module is added on its own and a failure is not reported, so
        // the ones the face needs are looked for afterwards: only memory
        // running out leaves one missing.
        FT_Add_Default_Modules(library_);
        for (const char* module : {"sfnt", "truetype", "raster1"})
            if (FT_Get_Module(library_, module) == nullptr)
                throw std::bad_alloc();
        // The same interpreter whatever FreeType's build or environment prefers.
        FT_UInt interpreter = TT_INTERPRETER_VERSION_40;
        Check(FT_Property_Set(library_, "truetype", "interpreter-version", &interpreter), "choose the interpreter");
        Check(FT_New_Memory_Face(library_, DejaVuSansData, FT_Long(DejaVuSansSize), 0, &face_), "open the file");
        Check(FT_Select_Charmap(face_, FT_ENCODING_UNICODE), "select the character map");
        Check(FT_Set_Pixel_Sizes(face_, 0, PixelSize), "set the size");

        heap_->reserve = static_cast<unsigned char*>(memory_.Allocate(ReserveSize));
        if (heap_->reserve == nullptr)
            throw std::bad_alloc();
        heap_->priming = true;
        const FT_Error primed = FT_Load_Glyph(face_, 0, LoadFlags);
        heap_->priming = false;
        if (heap_->drewOnReserve)
            throw std::bad_alloc();
        Check(primed, "prime the hinting");
        memory_.Release(heap_->reserve);
        heap_->reserve = nullptr;
    } catch (...) {
        Close();
        throw;
    }
    const FT_Fixed scale = face_->size->metrics.y_scale;
    const FT_Pos ascent = FT_MulFix(face_->ascender, scale);
    const FT_Pos descent = FT_MulFix(-face_->descender, scale);
    baseline_ = int((ascent + 32) >> 6);
    lineHeight_ = baseline_ + int((descent + 32) >> 6);
}

void Face::Source::Close() noexcept
{
    if (face_ != nullptr)
        FT_Done_Face(face_);
    if (library_ != nullptr)
        FT_Done_Library(library_);
    if (heap_ != nullptr && heap_->reserve != nullptr)
        memory_.Release(heap_->reserve);
    delete heap_;
    face_ = nullptr;
    library_ = nullptr;
    heap_ = nullptr;
}

const Face::Source::Cached& Face::Source::GlyphAt(unsigned index)
{
    if (const auto found = glyphs_.find(index); found != glyphs_.end())
        return found->second;
    Check(FT_Load_Glyph(face_, index, LoadFlags), "load a glyph");
    FT_GlyphSlot slot = face_->glyph;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP)
        Check(FT_Render_Glyph(slot, FT_RENDER_MODE_MONO), "rasterise a glyph");
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO)
        Fail(FT_Err_Invalid_Glyph_Format, "rasterise a glyph in black and white");
    Cached cached;
    cached.advance = slot->linearHoriAdvance >> 10;
    Glyph& glyph = cached.glyph;
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    glyph.width = int(bitmap.width);
    glyph.rows = int(bitmap.rows);
    glyph.pitch = (glyph.width + 7) / 8;
    glyph.bits.resize(std::size_t(glyph.pitch) * std::size_t(glyph.rows));
    // A row's start is the buffer plus a multiple of the pitch, whichever way
    // the rows run in memory.
    for (int row = 0; row < glyph.rows; ++row) {
        const unsigned char* from = bitmap.buffer + std::ptrdiff_t(row) * bitmap.pitch;
        std::copy(from, from + glyph.pitch, glyph.bits.begin() + std::ptrdiff_t(row) * glyph.pitch);
    }
    return glyphs_.emplace(index, std::move(cached)).first->second;
}

Face::Text Face::Source::Lay(std::string_view utf8)
{
    // FreeType does not promise that a face is usable after a failure inside
    // it (a glyph load that runs out of memory while setting up the hinting
    // can leave the size half made), so a failed face is dropped and opened
    // afresh; the glyphs kept so far stay.
    if (face_ == nullptr)
        Open();
    try {
        return LayOpen(utf8);
    } catch (...) {
        Close();
        throw;
    }
}

Face::Text Face::Source::LayOpen(std::string_view utf8)
{
    return forms::LayOut(
        utf8, FT_HAS_KERNING(face_), [this](char32_t code) { return unsigned(FT_Get_Char_Index(face_, code)); },
        [this](unsigned left, unsigned right) {
            FT_Vector kerning{};
            Check(FT_Get_Kerning(face_, left, right, FT_KERNING_UNFITTED, &kerning), "kern a pair");
            return long(kerning.x);
        },
        [this](unsigned index) {
            const Cached& cached = GlyphAt(index);
            return std::pair<const Glyph*, long>(&cached.glyph, cached.advance);
        });
}

} // namespace equitide
