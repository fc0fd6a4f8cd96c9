// Surfaces that the library keeps itself, for platforms without a widget for
// each control (the page's elements, Windows, where the form alone is a
// window, or none at all; private to the library):
// each a record of its control, kind, number, place, visibility and title,
// kept in the order they were made, and the rules by which a window system
// reports on them: how a form is shown with everything in it and how a
// surface takes new bounds, with the platform's own steps between.
#pragma once

#include "Platform.h"

#include <cstddef>
#include <string>
#include <vector>

namespace equitide::forms {

struct PlainSurface {
    PlainSurface(TControl& control, NativeKind surfaceKind, int number)
        : owner(&control), kind(surfaceKind), id(number)
    {
    }

    TControl* owner;
    NativeKind kind;
    int id; // its place in the list of surfaces
    Bounds bounds;
    bool shown = false;
    std::string title;
};

inline bool SameBounds(const Bounds& a, const Bounds& b)
{
    return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
}

// Whether a shown surface's change of bounds is reported: a form reports
// its client area's size, a panel or an image any change.
inline bool ReportsChange(NativeKind kind, const Bounds& old, const Bounds& now)
{
    return kind != NativeKind::Form || old.width != now.width || old.height != now.height;
}

// A step that a platform leaves out.
struct NoStep {
    template <class... Arguments>
    void operator()(Arguments&&...) const
    {
    }
};

// The platform's surfaces, N derived from PlainSurface; a destroyed one
// leaves a hole, so that a number stays the surface's.
template <class N>
class PlainSurfaces {
public:
    N* Make(TControl& owner, NativeKind kind)
    {
        auto* surface = new N(owner, kind, int(all_.size()));
        all_.push_back(surface);
        return surface;
    }
    void Destroy(N* surface) noexcept
    {
        all_[std::size_t(surface->id)] = nullptr;
        delete surface;
    }
    N* Find(int id) const { return id >= 0 && std::size_t(id) < all_.size() ? all_[std::size_t(id)] : nullptr; }

    // Whether surface and every control around it are shown.
    static bool Shown(const N& surface)
    {
        for (const TControl* c = surface.owner; c != nullptr; c = c->Parent())
            if (!static_cast<const N&>(c->Surface()).shown)
                return false;
        return true;
    }

    // The surfaces inside surface, its own among them, in the order they
    // were made: the order in which a window system reports a newly shown
    // window's controls.
    std::vector<N*> Within(const N& surface) const
    {
        std::vector<N*> inside;
        for (N* s : all_) {
            if (s == nullptr)
                continue;
            const TControl* c = s->owner;
            while (c != nullptr && &c->Surface() != &surface)
                c = c->Parent();
            if (c != nullptr)
                inside.push_back(s);
        }
        return inside;
    }

    // Shows surface and everything inside it at once: all of them become
    // visible, then show(the list) does the platform's showing, then each
    // in turn is drawn(s) and reports its geometry, in the order they were
    // made.
    template <class Show = NoStep, class Drawn = NoStep>
    void ShowAll(N& surface, Show show = {}, Drawn drawn = {}) const
    {
        const std::vector<N*> shown = Within(surface);
        for (N* s : shown)
            s->shown = true;
        show(shown);
        for (N* s : shown) {
            drawn(*s);
            ReportGeometry(*s->owner);
        }
    }

    // Gives surface new bounds; the same bounds again change nothing. Else
    // leaving(surface) happens at the old place, the bounds change,
    // placed(surface, old) happens at the new, and a shown surface reports
    // the change as a window system does.
    template <class Leaving = NoStep, class Placed = NoStep>
    static void Place(N& surface, const Bounds& b, Leaving leaving = {}, Placed placed = {})
    {
        const Bounds old = surface.bounds;
        if (SameBounds(b, old))
            return;
        leaving(surface);
        surface.bounds = b;
        placed(surface, old);
        if (Shown(surface) && ReportsChange(surface.kind, old, b))
            ReportGeometry(*surface.owner);
    }

private:
    std::vector<N*> all_;
};

} // namespace equitide::forms
