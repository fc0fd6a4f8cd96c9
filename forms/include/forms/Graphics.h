// The graphics half of the forms library: colours, the off-screen bitmap,
// the picture that holds it, and the canvas that draws on it.
#pragma once

#include "Property.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace equitide {
class Face;
}

// A colour as 0x00BBGGRR.
enum TColor : std::uint32_t {
    clBlack = 0x000000,
    clGray = 0x808080,
    clWhite = 0xFFFFFF,
};

// "clBlack" for the named colours, "$00BBGGRR" for any other.
std::string ColorToString(TColor color);

// Raised when a bitmap of the asked size cannot be had. The text reads "Not
// enough memory for a bitmap of W x H pixels"; the size asked for is kept
// beside it, for whoever words the message otherwise.
class EOutOfResources : public std::runtime_error {
public:
    EOutOfResources(int width, int height);
    int Width() const { return width_; }
    int Height() const { return height_; }

private:
    int width_;
    int height_;
};

// Receives one text line per canvas operation, such as "LineTo(464, 235)".
class TCanvasObserver {
public:
    virtual void Operation(std::string_view line) = 0;

protected:
    ~TCanvasObserver() = default;
};

class TBitmap;
class TCanvas;

// A rectangle of pixels: columns Left to Right - 1, rows Top to Bottom - 1.
struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    bool operator==(const TRect&) const = default;
};

// The fill colour of boxes and the background of text cells.
class TBrush {
    TColor GetColor() const { return color_; }
    void SetColor(TColor color);

    TCanvas* canvas_;
    TColor color_ = clWhite;

public:
    explicit TBrush(TCanvas* canvas) : canvas_(canvas) {}
    TProperty<TBrush, TColor, &TBrush::GetColor, &TBrush::SetColor> Color{this};
};

// The colour and width of outlines and lines; always solid, copy mode. A
// pen of 1 pixel (the default) draws the canvas's thin lines. A wider pen
// paints a line as the pixels whose centres lie within half its width of the
// line between the centres of its end pixels, round ends included, and
// outlines boxes and ellipses inside their bounds, its width deep. Widths
// are clamped to 1 to MaxWidth.
class TPen {
    TColor GetColor() const { return color_; }
    void SetColor(TColor color);
    int GetWidth() const { return width_; }
    void SetWidth(int width);

    TCanvas* canvas_;
    TColor color_ = clBlack;
    int width_ = 1;

public:
    static constexpr int MaxWidth = 1024;
    explicit TPen(TCanvas* canvas) : canvas_(canvas) {}
    TProperty<TPen, TColor, &TPen::GetColor, &TPen::SetColor> Color{this};
    TProperty<TPen, int, &TPen::GetWidth, &TPen::SetWidth> Width{this};
};

// The colour of text; face and size are the canvas's small default face, a
// sans-serif whose text line is 13 pixels high, shipped with the program.
class TFont {
    TColor GetColor() const { return color_; }
    void SetColor(TColor color);

    TCanvas* canvas_;
    TColor color_ = clBlack;

public:
    explicit TFont(TCanvas* canvas) : canvas_(canvas) {}
    TProperty<TFont, TColor, &TFont::GetColor, &TFont::SetColor> Color{this};
};

// The drawing surface of one bitmap. Boxes exclude their right and bottom
// bounds, a line of the thin pen leaves out its end pixel (see TPen for a
// wider one), text cells are opaque, and everything is clipped to the bitmap. Loading the text face when the first
// text is drawn throws std::bad_alloc when memory runs out.
//
// A redraw is what follows a Rectangle that covers the whole bitmap: that box
// decides every pixel, so the redraw's pixels depend on its operations alone.
// The canvas records a redraw's operations instead of painting them at once.
// When the pixels are next read (or the event that drew ends), it compares
// them with the operations of the redraw the bitmap already shows, pairing
// equal operations in the same order: a pixel that no unpaired operation
// covers, before or after, keeps its colour, so an operation more or less
// changes only what it paints. Only the pixels that unpaired operations
// cover are painted again, by every operation of the redraw clipped to them,
// so that each pixel is what painting the whole redraw gives. Operations
// outside a redraw are painted at once.
class TCanvas {
public:
    explicit TCanvas(TBitmap* bitmap);
    ~TCanvas();
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    TBrush Brush{this};
    TPen Pen{this};
    TFont Font{this};

    void Rectangle(int x1, int y1, int x2, int y2);
    void Ellipse(int x1, int y1, int x2, int y2);
    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    void TextOut(int x, int y, const std::string& text);

    // The cells TextOut fills for text: their width and height in pixels,
    // and the rows from their top down to the glyphs' baseline.
    int TextWidth(const std::string& text);
    int TextHeight(const std::string& text);
    int TextBaseline();

    // Reports every later operation to observer; nullptr detaches.
    void SetObserver(TCanvasObserver* observer) { observer_ = observer; }

    // Paints what the recorded redraws of every canvas still owe their
    // bitmaps and reports it; the event dispatch calls this after every
    // handler.
    static void SettleAll() noexcept;

private:
    friend class TBrush;
    friend class TPen;
    friend class TFont;
    friend class TBitmap;

    template <class... Args>
    void Report(const char* format, Args... args);
    void ReportColor(const char* what, TColor color);
    void Box(int x1, int y1, int x2, int y2, bool ellipse);

    struct LaidOut;
    struct Op;
    struct Redraw;
    // Paints op now, or records it as part of the redraw.
    void Draw(Op&& op);
    // Paints what the recorded operations owe the bitmap and reports it.
    void Settle() noexcept;
    // The bitmap's pixels no longer show the last redraw (a resize, or
    // pixels written from outside): the next redraw is painted whole.
    void Forget() noexcept;

    TBitmap* bitmap_;
    TCanvasObserver* observer_ = nullptr;
    int penX_ = 0;
    int penY_ = 0;
    // The face and the laid-out texts are made once: the same labels are
    // drawn on every redraw.
    std::unique_ptr<equitide::Face> face_;
    std::vector<std::shared_ptr<const LaidOut>> texts_;
    std::unique_ptr<Redraw> redraw_;
    // The canvases with recorded operations not yet painted.
    TCanvas* nextUnsettled_ = nullptr;
    bool unsettled_ = false;
};

// Told when a bitmap's pixels or size have changed.
class TBitmapListener {
public:
    // Only the pixels inside these rectangles can have changed; after a
    // resize, the rectangle is the larger of the old and the new size.
    virtual void BitmapChanged(std::span<const TRect> damage) = 0;

protected:
    ~TBitmapListener() = default;
};

// An off-screen picture. Setting Width or Height resizes it in place: the
// object, and its canvas, stay the same.
//
// A bitmap told to hold no pixels (SetHoldsPixels(false)) keeps its size and
// nothing else: its canvas reports every operation to its observer exactly
// as it would with pixels, and paints none. That is a drawing's trace at any
// size without the memory of its picture.
//
// The bitmap owns its pixels: Height rows of Width words each, one 32-bit
// word per pixel in the layout that the platform shows unconverted (the
// word 0xFFRRGGBB on the desktop, the bytes red, green, blue, alpha in memory
// order in the web page), the rows one after another without padding. A
// bitmap with no pixels (either side 0) holds none. The canvas draws into
// these words directly; a platform shows or saves them by wrapping the same
// memory, never a copy.
class TBitmap {
    int GetWidth() const;
    int GetHeight() const;
    void SetWidth(int width);
    void SetHeight(int height);
    TCanvas* GetCanvas() const { return canvas_.get(); }
    void Resize(int width, int height);
    void Reshape(int width, int height, bool holdsPixels);

    // The size is kept apart from the pixels: a 0 x 512 bitmap has no
    // pixels but still answers 512 for its height.
    int width_ = 0;
    int height_ = 0;
    bool holdsPixels_ = true;
    std::unique_ptr<std::uint32_t[]> pixels_;
    std::unique_ptr<TCanvas> canvas_;
    TBitmapListener* listener_ = nullptr;

public:
    TBitmap();
    ~TBitmap();
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    TProperty<TBitmap, int, &TBitmap::GetWidth, &TBitmap::SetWidth> Width{this};
    TProperty<TBitmap, int, &TBitmap::GetHeight, &TBitmap::SetHeight> Height{this};
    TReadProperty<TBitmap, TCanvas*, &TBitmap::GetCanvas> Canvas{this};

    // Width and Height set as one change: the pixels are allocated once, for
    // the new size, while only the old ones are held.
    void SetSize(int width, int height) { Resize(width, height); }

    // Whether the bitmap holds pixels for its size; it does unless told
    // otherwise. Told to hold none, it lets its pixels go; told to hold them
    // again, it has them white, as a new bitmap of its size. Throws
    // EOutOfResources when they cannot be had, the bitmap staying as it was.
    void SetHoldsPixels(bool holds);
    bool HoldsPixels() const { return holdsPixels_; }

    // The first pixel of the first row; nullptr when the bitmap has none.
    // Valid until the next resize. Reading sees every operation drawn so
    // far. Pixels written through the non-const forms are the caller's: the
    // canvas paints its next redraw whole.
    std::uint32_t* Pixels()
    {
        Written();
        return pixels_.get();
    }
    const std::uint32_t* Pixels() const
    {
        Settle();
        return pixels_.get();
    }
    // The first pixel of row y, 0 <= y < Height, of a bitmap with pixels.
    std::uint32_t* Row(int y) { return Pixels() + std::ptrdiff_t(y) * width_; }
    const std::uint32_t* Row(int y) const { return Pixels() + std::ptrdiff_t(y) * width_; }

    void SetListener(TBitmapListener* listener) { listener_ = listener; }
    // Reports that every pixel may have changed (after writing them from
    // outside), so that whoever shows the bitmap repaints it.
    void Changed();

private:
    friend class TCanvas;
    void Settle() const
    {
        if (canvas_->unsettled_)
            canvas_->Settle();
    }
    void Written();
    // Inline, so that the canvas's unit needs nothing of the bitmap's.
    void Damaged(std::span<const TRect> damage)
    {
        if (listener_ != nullptr)
            listener_->BitmapChanged(damage);
    }
};

// Holds a bitmap, made on first access.
class TPicture {
    TBitmap* GetBitmap() const;

    mutable std::unique_ptr<TBitmap> bitmap_;
    TBitmapListener* listener_ = nullptr;

public:
    TReadProperty<TPicture, TBitmap*, &TPicture::GetBitmap> Bitmap{this};

    bool HasBitmap() const { return bitmap_ != nullptr; }
    void SetListener(TBitmapListener* listener);
};

