#include "forms/ExtCtrls.h"

#include "private/Dispatch.h"
#include "private/Platform.h"
#include "forms/Forms.h"

using equitide::forms::DispatchEvent;
using equitide::forms::NativeKind;

namespace {

// The root form of a control; events wait until its definition is read.
bool FormLoaded(const TControl* control)
{
    while (control->Parent() != nullptr)
        control = control->Parent();
    const auto* form = dynamic_cast<const TForm*>(control);
    return form != nullptr && form->Loaded();
}

} // namespace

TPanel::TPanel(TControl* parent) : TControl(NativeKind::Panel, parent) {}

int TPanel::ClientInset() const
{
    return (BevelOuter != bvNone ? 1 : 0) + (BevelInner != bvNone ? 1 : 0);
}

// The children are laid out for the panel's present geometry before every
// report, whichever of the platform's reports comes first.
void TPanel::GeometryChanged()
{
    AlignControls();
    if (OnResize && FormLoaded(this))
        DispatchEvent([this] { OnResize(this); });
}

TImage::TImage(TControl* parent) : TControl(NativeKind::Image, parent)
{
    picture_->SetListener(this);
}

TImage::~TImage() = default;

TCanvas* TImage::GetCanvas() const
{
    if (!picture_->HasBitmap()) {
        TBitmap* bitmap = picture_->Bitmap;
        bitmap->Width = Width;
        bitmap->Height = Height;
    }
    return picture_->Bitmap->Canvas;
}

// The bitmap is shown unstretched from the top-left: its damage is the
// control's.
void TImage::BitmapChanged(std::span<const TRect> damage)
{
    equitide::forms::RequestRepaint(*native_, damage);
}

void TImage::MouseInput(TMouseInput input, TMouseButton button, TShiftState shift, int x, int y)
{
    switch (input) {
    case TMouseInput::DoubleClick:
        // The double-click event comes before the second press.
        if (button == mbLeft && OnDblClick)
            DispatchEvent([&] { OnDblClick(this); });
        [[fallthrough]];
    case TMouseInput::Press:
        if (OnMouseDown)
            DispatchEvent([&] { OnMouseDown(this, button, shift, x, y); });
        break;
    case TMouseInput::Release:
        if (OnMouseUp)
            DispatchEvent([&] { OnMouseUp(this, button, shift, x, y); });
        break;
    case TMouseInput::Move:
        if (OnMouseMove)
            DispatchEvent([&] { OnMouseMove(this, shift, x, y); });
        break;
    }
}
