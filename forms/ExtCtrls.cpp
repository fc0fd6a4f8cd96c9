#include "ExtCtrls.h"

#include "private/ControlWidget.h"
#include "private/Dispatch.h"
#include "private/PixelImage.h"
#include "Forms.h"

#include <QImage>
#include <QMoveEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

using equitide::forms::DispatchEvent;

namespace {

// The root form of a control; events wait until its definition is read.
bool FormLoaded(const TControl* control)
{
    while (control->Parent() != nullptr)
        control = control->Parent();
    const auto* form = dynamic_cast<const TForm*>(control);
    return form != nullptr && form->Loaded();
}

class PanelWidget : public ControlWidget {
public:
    PanelWidget(TPanel* owner, QWidget* parent) : ControlWidget(owner, parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        auto* panel = static_cast<TPanel*>(owner_);
        if (panel == nullptr)
            return;
        QPainter painter(this);
        painter.fillRect(rect(), palette().window());
        QRect edge = rect();
        Bevel(painter, edge, panel->BevelOuter);
        edge.adjust(1, 1, -1, -1);
        Bevel(painter, edge, panel->BevelInner);
    }

    void resizeEvent(QResizeEvent*) override { Changed(); }
    // Qt's setGeometry sends a move event also when the position stays as
    // it was; only a real move is a change.
    void moveEvent(QMoveEvent* e) override
    {
        if (e->pos() != e->oldPos())
            Changed();
    }
    void showEvent(QShowEvent*) override { Changed(); }
    void hideEvent(QHideEvent*) override { Changed(); }
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::ZOrderChange)
            Changed();
        return ControlWidget::event(e);
    }

private:
    // The children are laid out for the panel's present geometry before
    // every report, whichever of its events comes first: Qt's setGeometry
    // gives the widget its new size and then delivers the move event before
    // the resize event.
    void Changed()
    {
        if (owner_ == nullptr)
            return;
        owner_->AlignControls();
        static_cast<TPanel*>(owner_)->Resized();
    }

    // A 1-pixel bevel on the rectangle's edge: light above and left, dark
    // below and right when raised; the other way round when lowered.
    void Bevel(QPainter& painter, const QRect& r, TBevelCut cut)
    {
        if (cut == bvNone || r.width() <= 0 || r.height() <= 0)
            return;
        const QColor light = palette().light().color();
        const QColor dark = palette().dark().color();
        const QColor& topLeft = cut == bvRaised ? light : dark;
        const QColor& bottomRight = cut == bvRaised ? dark : light;
        painter.fillRect(QRect(r.left(), r.top(), r.width(), 1), topLeft);
        painter.fillRect(QRect(r.left(), r.top(), 1, r.height()), topLeft);
        painter.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), bottomRight);
        painter.fillRect(QRect(r.right(), r.top(), 1, r.height()), bottomRight);
    }
};

class ImageWidget : public ControlWidget {
public:
    ImageWidget(TImage* owner, QWidget* parent) : ControlWidget(owner, parent)
    {
        setMouseTracking(true);
        // The bitmap covers what it can and the rest is filled here, so Qt
        // need not erase the background first.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    // Only copies the bitmap: the drawing itself went into it earlier.
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        auto* image = static_cast<TImage*>(owner_);
        if (image != nullptr)
            image->Painted();
        // The bitmap's own pixels, wrapped, not copied.
        QImage pixels;
        if (image != nullptr && image->Picture->HasBitmap())
            pixels = equitide::forms::PixelImage(*image->Picture->Bitmap);
        const QRect area = event->rect();
        if (!pixels.isNull()) {
            const QRect shown = area & pixels.rect();
            if (!shown.isEmpty())
                painter.drawImage(shown.topLeft(), pixels, shown);
        }
        const QRegion rest = QRegion(area) - (!pixels.isNull() ? QRegion(pixels.rect()) : QRegion());
        for (const QRect& r : rest)
            painter.fillRect(r, palette().window());
    }
};

} // namespace

TPanel::TPanel(TControl* parent) : TControl(new PanelWidget(this, parent->Handle()), parent) {}

int TPanel::ClientInset() const
{
    return (BevelOuter != bvNone ? 1 : 0) + (BevelInner != bvNone ? 1 : 0);
}

void TPanel::Resized()
{
    if (OnResize && FormLoaded(this))
        DispatchEvent([this] { OnResize(this); });
}

TImage::TImage(TControl* parent) : TControl(new ImageWidget(this, parent->Handle()), parent)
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

// A redraw changes the bitmap many times over; one repaint request covers
// them all until the repaint has happened.
void TImage::BitmapChanged()
{
    if (repaintPending_)
        return;
    repaintPending_ = true;
    widget_->update();
    // The drawing that changed the bitmap goes on after Qt's bookkeeping.
    equitide::forms::ClearUpperVectorState();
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
