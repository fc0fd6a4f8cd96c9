// The headless platform: forms without a window system, for programs that
// draw into bitmaps and never show them (the command-line tool, tests). Each
// surface only keeps its place, its visibility and its title; a shown form
// reports its controls' geometry as a window system would, and nothing is
// ever painted, so no report of a paint comes. Start-up cannot fail, and the
// event loop ends at once: no user can close a window that is not there.
#include "forms/ExtCtrls.h"
#include "forms/FormReader.h"
#include "forms/Forms.h"
#include "private/Platform.h"

#include <cstdio>
#include <string>
#include <vector>

namespace equitide {
// The form definitions compiled into the program (see EmbedFile.cmake).
extern const unsigned char TFRMMAINData[];
extern const std::size_t TFRMMAINSize;
} // namespace equitide

namespace equitide::forms {

class Native {
public:
    Native(TControl& control, NativeKind surfaceKind) : owner(&control), kind(surfaceKind) {}

    TControl* owner;
    NativeKind kind;
    Bounds bounds;
    bool shown = false;
    std::string title;
};

namespace {

// The surfaces in the order they were made; a destroyed one leaves a hole.
std::vector<Native*> Surfaces;

bool Shown(const Native& native)
{
    for (const TControl* c = native.owner; c != nullptr; c = c->Parent())
        if (!c->Surface().shown)
            return false;
    return true;
}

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
void ShowFailure(Native*, const std::string& text)
{
    CancelMouseCapture();
    std::fprintf(stderr, "%s\n", text.c_str());
}

Native* CreateNative(TControl& owner, NativeKind kind, Native*)
{
    auto* native = new Native(owner, kind);
    Surfaces.push_back(native);
    return native;
}

void DestroyNative(Native* native) noexcept
{
    for (Native*& surface : Surfaces)
        if (surface == native)
            surface = nullptr;
    while (!Surfaces.empty() && Surfaces.back() == nullptr)
        Surfaces.pop_back();
    delete native;
}

Bounds GetBounds(const Native& native) { return native.bounds; }

void SetBounds(Native& native, const Bounds& b)
{
    const Bounds old = native.bounds;
    if (b.left == old.left && b.top == old.top && b.width == old.width && b.height == old.height)
        return;
    native.bounds = b;
    if (!Shown(native))
        return;
    // A form reports its client area's size; a panel any change.
    if (native.kind != NativeKind::Form || b.width != old.width || b.height != old.height)
        ReportGeometry(*native.owner);
}

bool IsHidden(const Native& native) { return !native.shown; }

void ShowNative(Native& native)
{
    // The form and everything in it become visible at once; each control
    // then reports its geometry, in the order they were made.
    std::vector<Native*> shown;
    for (Native* surface : Surfaces) {
        if (surface == nullptr)
            continue;
        const TControl* c = surface->owner;
        while (c != nullptr && &c->Surface() != &native)
            c = c->Parent();
        if (c != nullptr)
            shown.push_back(surface);
    }
    for (Native* surface : shown)
        surface->shown = true;
    for (Native* surface : shown)
        ReportGeometry(*surface->owner);
}

void RequestRepaint(Native&) {}

std::string GetTitle(const Native& native) { return native.title; }

void SetTitle(Native& native, const std::string& title) { native.title = title; }

std::string ReadResource(std::string_view name)
{
    if (name == "TFRMMAIN")
        return std::string(reinterpret_cast<const char*>(TFRMMAINData), TFRMMAINSize);
    throw EReadError("Resource " + std::string(name) + " not found");
}

// The word 0xFFRRGGBB, as the desktop's: the PNG encoder reads either.
const PixelLayout PlatformPixels = PixelLayout::Xrgb;

} // namespace equitide::forms
