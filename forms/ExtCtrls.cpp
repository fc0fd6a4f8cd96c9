#include "ExtCtrls.h"

#include "Forms.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

namespace {

// The root form of a control; events wait until its definition is read.
bool FormLoaded(const TControl* control)
{
    while (control->Parent() != nullptr)
        control = control->Parent();
    const auto* form = dynamic_cast<const TForm*>(control);
    return form != nullptr && form->Loaded();
}

class PanelWidget : public QWidget {
public:
    PanelWidget(TPanel* owner, QWidget* parent) : QWidget(parent), owner_(owner) {}
    void Detach() { owner_ = nullptr; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (owner_ == nullptr)
            return;
        QPainter painter(this);
        painter.fillRect(rect(), palette().window());
        QRect edge = rect();
        Bevel(painter, edge, owner_->BevelOuter);
        edge.adjust(1, 1, -1, -1);
        Bevel(painter, edge, owner_->BevelInner);
    }

    void resizeEvent(QResizeEvent*) override
    {
        if (owner_ == nullptr)
            return;
        owner_->AlignControls();
        owner_->Resized();
    }
    void moveEvent(QMoveEvent*) override { Changed(); }
    void showEvent(QShowEvent*) override { Changed(); }
    void hideEvent(QHideEvent*) override { Changed(); }

private:
    void Changed()
    {
        if (owner_ != nullptr)
            owner_->Resized();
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

    TPanel* owner_;
};

TShiftState ShiftOf(const QMouseEvent& e, std::uint8_t extra = 0)
{
    std::uint8_t flags = extra;
    const Qt::KeyboardModifiers keys = e.modifiers();
    if (keys & Qt::ShiftModifier)
        flags |= ssShift;
    if (keys & Qt::AltModifier)
        flags |= ssAlt;
    if (keys & Qt::ControlModifier)
        flags |= ssCtrl;
    const Qt::MouseButtons held = e.buttons();
    if (held & Qt::LeftButton)
        flags |= ssLeft;
    if (held & Qt::RightButton)
        flags |= ssRight;
    if (held & Qt::MiddleButton)
        flags |= ssMiddle;
    return flags;
}

bool ButtonOf(const QMouseEvent& e, TMouseButton& button)
{
    switch (e.button()) {
    case Qt::LeftButton: button = mbLeft; return true;
    case Qt::RightButton: button = mbRight; return true;
    case Qt::MiddleButton: button = mbMiddle; return true;
    default: return false;
    }
}

class ImageWidget : public QWidget {
public:
    ImageWidget(TImage* owner, QWidget* parent) : QWidget(parent), owner_(owner)
    {
        setMouseTracking(true);
        // The bitmap covers what it can and the rest is filled here, so Qt
        // need not erase the background first.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    void Detach() { owner_ = nullptr; }

protected:
    // Only copies the bitmap: the drawing itself went into it earlier.
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        const QImage* image = nullptr;
        if (owner_ != nullptr && owner_->Picture->HasBitmap() && !owner_->Picture->Bitmap->Image().isNull())
            image = &owner_->Picture->Bitmap->Image();
        const QRect area = event->rect();
        if (image != nullptr) {
            const QRect shown = area & image->rect();
            if (!shown.isEmpty())
                painter.drawImage(shown.topLeft(), *image, shown);
        }
        const QRegion rest = QRegion(area) - (image != nullptr ? QRegion(image->rect()) : QRegion());
        for (const QRect& r : rest)
            painter.fillRect(r, palette().window());
    }

    void mousePressEvent(QMouseEvent* e) override
    {
        TMouseButton button;
        if (owner_ != nullptr && ButtonOf(*e, button))
            owner_->MousePress(button, ShiftOf(*e), X(*e), Y(*e));
    }

    // Qt reports the second press of a double-click as this event alone.
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        TMouseButton button;
        if (owner_ != nullptr && ButtonOf(*e, button))
            owner_->MouseDoubleClick(button, ShiftOf(*e, ssDouble), X(*e), Y(*e));
    }

    void mouseReleaseEvent(QMouseEvent* e) override
    {
        TMouseButton button;
        if (owner_ != nullptr && ButtonOf(*e, button))
            owner_->MouseRelease(button, ShiftOf(*e), X(*e), Y(*e));
    }

    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (owner_ != nullptr)
            owner_->MouseMove(ShiftOf(*e), X(*e), Y(*e));
    }

    // A window that loses activation loses the mouse with it. Qt passes the
    // deactivation of a window on to each widget inside it.
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::WindowDeactivate && owner_ != nullptr)
            owner_->CaptureLost(TShiftState());
        return QWidget::event(e);
    }

private:
    static int Coordinate(double v)
    {
        constexpr double limit = 2147483647.0;
        return int(std::clamp(std::floor(v), -limit - 1, limit));
    }
    static int X(const QMouseEvent& e) { return Coordinate(e.position().x()); }
    static int Y(const QMouseEvent& e) { return Coordinate(e.position().y()); }

    TImage* owner_;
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

TImage::~TImage()
{
    static_cast<ImageWidget*>(widget_)->Detach();
}

TCanvas* TImage::GetCanvas() const
{
    if (!picture_->HasBitmap()) {
        TBitmap* bitmap = picture_->Bitmap;
        bitmap->Width = Width;
        bitmap->Height = Height;
    }
    return picture_->Bitmap->Canvas;
}

void TImage::BitmapChanged()
{
    widget_->update();
}

bool TImage::Inside(int x, int y) const
{
    return x >= 0 && y >= 0 && x < Width && y < Height;
}

void TImage::MousePress(TMouseButton button, TShiftState shift, int x, int y)
{
    if (button == mbLeft)
        captured_ = true;
    if (OnMouseDown)
        DispatchEvent([&] { OnMouseDown(this, button, shift, x, y); });
}

void TImage::MouseDoubleClick(TMouseButton button, TShiftState shift, int x, int y)
{
    if (button == mbLeft && OnDblClick)
        DispatchEvent([&] { OnDblClick(this); });
    MousePress(button, shift, x, y);
}

// While the left button holds the capture every release is reported; without
// it, only a release over the picture.
void TImage::MouseRelease(TMouseButton button, TShiftState shift, int x, int y)
{
    const bool report = captured_ || Inside(x, y);
    if (button == mbLeft)
        captured_ = false;
    if (report && OnMouseUp)
        DispatchEvent([&] { OnMouseUp(this, button, shift, x, y); });
}

void TImage::MouseMove(TShiftState shift, int x, int y)
{
    if ((captured_ || Inside(x, y)) && OnMouseMove)
        DispatchEvent([&] { OnMouseMove(this, shift, x, y); });
}

void TImage::CaptureLost(TShiftState shift)
{
    if (!captured_)
        return;
    captured_ = false;
    if (OnMouseUp)
        DispatchEvent([&] { OnMouseUp(this, mbLeft, shift, -1, -1); });
}
