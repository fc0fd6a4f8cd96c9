// The headless platform: forms without a window system, for programs that
// draw into bitmaps and never show them (the command-line tool, tests). Each
// surface only keeps its place, its visibility and its title; a shown form
// reports its controls' geometry as a window system would, and nothing is
// ever painted, so no report of a paint comes. Start-up cannot fail, and the
// event loop ends at once: no user can close a window that is not there.
#include "forms/ExtCtrls.h"
#include "forms/FormReader.h"
#include "forms/Forms.h"
#include "private/PlainSurfaces.h"

#include <cstdio>
#include <string>

namespace equitide::forms {

class Native : public PlainSurface {
    using PlainSurface::PlainSurface;
};

namespace {
PlainSurfaces<Native> Surfaces;
} // namespace

void StartPlatform(StartMode) {}

RunEnd RunPlatform(Native* main)
{
    if (main != nullptr)
        ShowNative(*main);
    return RunEnd::Closed;
}

void EndPlatform() noexcept {}

bool PlatformStarted() { return false; }

void AbandonPlatform() noexcept {}

// No one would see a message: the failure goes to standard error, one line.
void ShowFailure(Native*, const std::exception& error)
{
    CancelMouseCapture();
    std::fprintf(stderr, "%s\n", error.what());
}

Native* CreateNative(TControl& owner, NativeKind kind, Native*) { return Surfaces.Make(owner, kind); }

void DestroyNative(Native* native) noexcept { Surfaces.Destroy(native); }

Bounds GetBounds(const Native& native) { return native.bounds; }

void SetBounds(Native& native, const Bounds& b) { Surfaces.Place(native, b); }

bool IsHidden(const Native& native) { return !native.shown; }

// The form and everything in it become visible at once; each control then
// reports its geometry.
void ShowNative(Native& native) { Surfaces.ShowAll(native); }

void RequestRepaint(Native&, std::span<const TRect>) {}

std::string GetTitle(const Native& native) { return native.title; }

void SetTitle(Native& native, const std::string& title) { native.title = title; }

// The word 0xFFRRGGBB, as the desktop's: the PNG encoder reads either.
const PixelLayout PlatformPixels = PixelLayout::Xrgb;

} // namespace equitide::forms
