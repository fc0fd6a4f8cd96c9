// The panel and the image control.
#pragma once

#include "Controls.h"
#include "Graphics.h"

enum TBevelCut { bvNone, bvLowered, bvRaised };

// A panel framed by an outer and an inner bevel, 1 pixel each unless bvNone
// (a raised outer bevel alone unless the definition says otherwise), its
// children inside the frame. OnResize follows every change of its size,
// position, stacking order or visibility, with the children already laid
// out for the panel's new geometry.
class TPanel : public TControl {
public:
    explicit TPanel(TControl* parent);

    TBevelCut BevelOuter = bvRaised;
    TBevelCut BevelInner = bvNone;
    int TabOrder = 0;
    TNotifyEvent OnResize;

protected:
    int ClientInset() const override;
    // Lays out the children, then raises OnResize.
    void GeometryChanged() override;
};

// Shows its picture's bitmap unstretched from the top-left and reports the
// mouse routed to it (see TControl::MouseInput): moves with or without a
// button held, presses, releases, and for a left double-click OnDblClick
// before the second press.
class TImage : public TControl, private TBitmapListener {
    TPicture* GetPicture() const { return picture_.get(); }
    TCanvas* GetCanvas() const;

public:
    explicit TImage(TControl* parent);
    ~TImage() override;

    TReadProperty<TImage, TPicture*, &TImage::GetPicture> Picture{this};
    // The canvas of the picture's bitmap; a bitmap of the control's size is
    // made on first access if the picture holds none.
    TReadProperty<TImage, TCanvas*, &TImage::GetCanvas> Canvas{this};

    TMouseEvent OnMouseDown;
    TMouseMoveEvent OnMouseMove;
    TMouseEvent OnMouseUp;
    TNotifyEvent OnDblClick;

    void MouseInput(TMouseInput input, TMouseButton button, TShiftState shift, int x, int y) override;

private:
    void BitmapChanged(std::span<const TRect> damage) override;

    std::unique_ptr<TPicture> picture_ = std::make_unique<TPicture>();
};
