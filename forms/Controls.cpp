#include "forms/Controls.h"

#include "private/Capture.h"
#include "private/Platform.h"

#include <algorithm>

using namespace equitide::forms;

// The mouse capture lives with the controls, so that a control's end ends a
// capture it holds; the rules that take and end it are Mouse.cpp's.
TControl* equitide::forms::Capture = nullptr;
TMouseButton equitide::forms::CaptureButton = mbLeft;

TControl::TControl(NativeKind kind, TControl* parent)
    : native_(CreateNative(*this, kind, parent != nullptr ? parent->native_ : nullptr)), parent_(parent)
{
    if (parent_ != nullptr)
        parent_->children_.push_back(this);
}

TControl::~TControl()
{
    if (Capture == this)
        Capture = nullptr;
    if (parent_ != nullptr)
        std::erase(parent_->children_, this);
    DestroyNative(native_);
}

int TControl::GetLeft() const { return GetBounds(*native_).left; }
int TControl::GetTop() const { return GetBounds(*native_).top; }
int TControl::GetWidth() const { return GetBounds(*native_).width; }
int TControl::GetHeight() const { return GetBounds(*native_).height; }

void TControl::SetLeft(int left)
{
    Bounds b = GetBounds(*native_);
    b.left = left;
    SetBounds(*native_, b);
}

void TControl::SetTop(int top)
{
    Bounds b = GetBounds(*native_);
    b.top = top;
    SetBounds(*native_, b);
}

void TControl::SetWidth(int width)
{
    Bounds b = GetBounds(*native_);
    b.width = std::max(width, 0);
    SetBounds(*native_, b);
}

void TControl::SetHeight(int height)
{
    Bounds b = GetBounds(*native_);
    b.height = std::max(height, 0);
    SetBounds(*native_, b);
}

void TControl::AlignControls()
{
    const int inset = ClientInset();
    const Bounds own = GetBounds(*native_);
    const int width = own.width - 2 * inset;
    const int height = own.height - 2 * inset;
    if (width <= 0 || height <= 0)
        return;
    for (TControl* child : children_)
        if (child->Align == alClient)
            SetBounds(*child->native_, {inset, inset, width, height});
}

TControl* TControl::ControlAt(int x, int y)
{
    const Bounds own = GetBounds(*native_);
    if (x < 0 || y < 0 || x >= own.width || y >= own.height)
        return nullptr;
    // The last child made lies on top of its siblings.
    for (auto child = children_.rbegin(); child != children_.rend(); ++child) {
        if (IsHidden(*(*child)->native_))
            continue;
        const Bounds at = GetBounds(*(*child)->native_);
        if (TControl* hit = (*child)->ControlAt(x - at.left, y - at.top))
            return hit;
    }
    return this;
}

void TControl::MouseInput(TMouseInput, TMouseButton, TShiftState, int, int) {}

void equitide::forms::ReportGeometry(TControl& control) { control.GeometryChanged(); }

namespace {
TAccessibleNamer& Namer()
{
    static TAccessibleNamer namer;
    return namer;
}
} // namespace

TAccessibleNames::TAccessibleNames(TAccessibleNamer namer) { Namer() = std::move(namer); }

std::string AccessibleName(const TControl& control) { return Namer() ? Namer()(control) : std::string(); }
