// The panel and the image control.
#pragma once

#include "Controls.h"
#include "Graphics.h"

enum TBevelCut { bvNone, bvLowered, bvRaised };

// A panel with a raised outer and a lowered inner bevel, 1 pixel each, so its
// children sit 2 pixels inside. OnResize follows every change of its size,
// position or visibility.
class TPanel : public TControl {
public:
    explicit TPanel(TControl* parent);

    TBevelCut BevelOuter = bvRaised;
    TBevelCut BevelInner = bvNone;
    int TabOrder = 0;
    TNotifyEvent OnResize;

    // Called by the widget underneath when its geometry or visibility changed.
    void Resized();

protected:
    int ClientInset() const override;
};

// Shows its picture's bitmap unstretched from the top-left and reports the
// mouse. Moves are reported with or without a button held. A left press
// captures the mouse until the left release: meanwhile moves and the release
// are reported wherever the pointer is. Right and middle presses do not
// capture, so their moves and releases count only over the picture. A left
// double-click raises OnDblClick before its second press.
class TImage : public TControl, private TBitmapListener {
    TPicture* GetPicture() const { return picture_.get(); }
    TCanvas* GetCanvas() const;

public:
    explicit TImage(TControl* parent);
    ~TImage() override;

    TProperty<TImage, TPicture*, &TImage::GetPicture> Picture{this};
    // The canvas of the picture's bitmap; a bitmap of the control's size is
    // made on first access if the picture holds none.
    TProperty<TImage, TCanvas*, &TImage::GetCanvas> Canvas{this};

    TMouseEvent OnMouseDown;
    TMouseMoveEvent OnMouseMove;
    TMouseEvent OnMouseUp;
    TNotifyEvent OnDblClick;

    // Called by the widget underneath, in widget coordinates.
    void MousePress(TMouseButton button, TShiftState shift, int x, int y);
    void MouseDoubleClick(TMouseButton button, TShiftState shift, int x, int y);
    void MouseRelease(TMouseButton button, TShiftState shift, int x, int y);
    void MouseMove(TShiftState shift, int x, int y);
    // The window lost the mouse while the left button held it.
    void CaptureLost(TShiftState shift);

private:
    void BitmapChanged() override;
    bool Inside(int x, int y) const;

    std::unique_ptr<TPicture> picture_ = std::make_unique<TPicture>();
    bool captured_ = false;
};
