// The controls' surfaces on the desktop: a Qt widget each. The widgets paint
// and report; the layout and the mouse rules are the library's.
#include "ControlWidget.h"

#include "PixelImage.h"
#include "forms/ExtCtrls.h"
#include "forms/FormReader.h"
#include "forms/Forms.h"
#include "private/Dispatch.h"
#include "private/VectorState.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace equitide::forms {

namespace {

TShiftState ShiftOf(const QMouseEvent& e, std::uint8_t extra)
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

int Pixel(double v)
{
    constexpr double limit = 2147483647.0;
    return int(std::clamp(std::floor(v), -limit - 1, limit));
}

// The pixel of the window drawn at the device pixel under a position in the
// window, as a point with whole coordinates. At a scale factor other than 1
// Qt paints each device pixel with the window pixel under its centre, the
// lower one where the centre lies on the border between two; the hit test
// and the picture pixel are taken the same way, so that a press acts on
// what is drawn where it happens. (Qt's widgets get the position rounded to
// whole units, which can lie in the next pixel; the position in the window
// is the window system's, unrounded. Qt divided the device position by the
// ratio; multiplied back, it can fall short of the whole device pixel by a
// rounding error.)
QPointF DrawnPixel(QPointF inWindow, qreal ratio)
{
    const auto pixel = [ratio](qreal v) {
        const qreal device = std::floor(v * ratio + 1e-6);
        return std::ceil((device + 0.5) / ratio) - 1;
    };
    return {pixel(inWindow.x()), pixel(inWindow.y())};
}

// Qt sends the events of a drag to the widget where the first button went
// down, wherever the pointer is; the library decides afresh, from the
// capture and the position in the window, which control gets each one.
void Report(Native* receiver, QMouseEvent* e, TMouseInput input)
{
    TMouseButton button = mbLeft;
    if (input != TMouseInput::Move) {
        switch (e->button()) {
        case Qt::LeftButton: button = mbLeft; break;
        case Qt::RightButton: button = mbRight; break;
        case Qt::MiddleButton: button = mbMiddle; break;
        default: return;
        }
    }
    QWidget* window = receiver->window();
    auto* surface = dynamic_cast<Native*>(window);
    auto* form = surface != nullptr ? dynamic_cast<TForm*>(surface->Owner()) : nullptr;
    if (form == nullptr)
        return;
    // The window's own ratio: the widget's is rounded to 1/65536.
    const QWindow* handle = window->windowHandle();
    const qreal ratio = handle != nullptr ? handle->devicePixelRatio() : window->devicePixelRatio();
    const QPointF inWindow = DrawnPixel(e->scenePosition(), ratio);
    ReportMouse(*form, input, button, ShiftOf(*e, input == TMouseInput::DoubleClick ? ssDouble : 0),
                Pixel(inWindow.x()), Pixel(inWindow.y()));
}

class FormWidget : public Native {
public:
    explicit FormWidget(TControl* owner) : Native(owner, nullptr) {}

protected:
    void resizeEvent(QResizeEvent*) override
    {
        if (owner_ != nullptr)
            ReportGeometry(*owner_);
    }

    // A window that loses activation loses the mouse with it.
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::WindowDeactivate)
            CancelMouseCapture();
        return Native::event(e);
    }
};

class PanelWidget : public Native {
public:
    PanelWidget(TControl* owner, QWidget* parent) : Native(owner, parent) {}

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

    // Qt's setGeometry gives the widget its new size and then delivers the
    // move event before the resize event; each is reported, and the library
    // lays out the children for the present geometry at every report.
    void resizeEvent(QResizeEvent*) override { Changed(); }
    // Qt's setGeometry sends a move event also when the position stays as
    // it was; only a real move is a change.
    void moveEvent(QMoveEvent* e) override
    {
        if (e->pos() != e->oldPos())
            Changed();
    }
    // Only the panel's own visibility counts: its window minimised,
    // restored or closed shows and hides it too, but changes neither the
    // panel nor its picture.
    void showEvent(QShowEvent*) override
    {
        if (!shown_) {
            shown_ = true;
            Changed();
        }
    }
    void hideEvent(QHideEvent*) override
    {
        if (shown_ && isHidden()) {
            shown_ = false;
            Changed();
        }
    }
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::ZOrderChange)
            Changed();
        return Native::event(e);
    }

private:
    void Changed()
    {
        if (owner_ != nullptr)
            ReportGeometry(*owner_);
    }

    bool shown_ = false; // as last reported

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

class ImageWidget : public Native {
public:
    ImageWidget(TControl* owner, QWidget* parent) : Native(owner, parent)
    {
        setMouseTracking(true);
        // The bitmap covers what it can and the rest is filled here, so Qt
        // need not erase the background first.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    // Only copies the bitmap, and only the rectangles that Qt asks for:
    // the drawing itself went into it earlier.
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        auto* image = static_cast<TImage*>(owner_);
        // The bitmap's own pixels, wrapped, not copied.
        QImage pixels;
        if (image != nullptr && image->Picture->HasBitmap())
            pixels = PixelImage(*image->Picture->Bitmap);
        const QRegion& area = event->region();
        for (const QRect& r : area) {
            const QRect shown = r & pixels.rect();
            if (!shown.isEmpty())
                painter.drawImage(shown.topLeft(), pixels, shown);
        }
        const QRegion rest = area - (!pixels.isNull() ? QRegion(pixels.rect()) : QRegion());
        for (const QRect& r : rest)
            painter.fillRect(r, palette().window());
    }
};

// What assistive technology reads of the window and its picture: a frame
// named by its caption, and a graphic named by what the program says it
// shows. The panel stays Qt's plain widget.
class FormAccessible : public QAccessibleWidget {
public:
    explicit FormAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Window) {}
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? widget()->windowTitle() : QAccessibleWidget::text(t);
    }
};

class PictureAccessible : public QAccessibleWidget {
public:
    explicit PictureAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Graphic) {}
    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name)
            return QAccessibleWidget::text(t);
        const TControl* owner = static_cast<const Native*>(widget())->Owner();
        return owner != nullptr ? QString::fromStdString(AccessibleName(*owner)) : QString();
    }
};

} // namespace

QAccessibleInterface* AccessibleFor(const QString&, QObject* object)
{
    if (auto* form = dynamic_cast<FormWidget*>(object))
        return new FormAccessible(form);
    if (auto* picture = dynamic_cast<ImageWidget*>(object))
        return new PictureAccessible(picture);
    return nullptr;
}

void Native::mousePressEvent(QMouseEvent* e) { Report(this, e, TMouseInput::Press); }
// Qt reports the second press of a double-click as this event alone.
void Native::mouseDoubleClickEvent(QMouseEvent* e) { Report(this, e, TMouseInput::DoubleClick); }
void Native::mouseReleaseEvent(QMouseEvent* e) { Report(this, e, TMouseInput::Release); }
void Native::mouseMoveEvent(QMouseEvent* e) { Report(this, e, TMouseInput::Move); }

Native* CreateNative(TControl& owner, NativeKind kind, Native* parent)
{
    switch (kind) {
    case NativeKind::Form: return new FormWidget(&owner);
    case NativeKind::Panel: return new PanelWidget(&owner, parent);
    case NativeKind::Image: return new ImageWidget(&owner, parent);
    }
    return nullptr;
}

void DestroyNative(Native* native) noexcept
{
    native->Detach();
    delete native;
}

Bounds GetBounds(const Native& native) { return {native.x(), native.y(), native.width(), native.height()}; }

void SetBounds(Native& native, const Bounds& b)
{
    const bool moved = b.left != native.x() || b.top != native.y();
    const bool resized = b.width != native.width() || b.height != native.height();
    // A window is placed by its frame and sized by its client area, as the
    // forms were designed; a child's geometry is set in one step when both
    // change, as the layout does. A window placed where it already is is
    // still placed: Qt then leaves its position to the program, not to the
    // window manager.
    if (native.isWindow() || moved != resized) {
        if (moved || (native.isWindow() && !resized))
            native.move(b.left, b.top);
        if (resized)
            native.resize(b.width, b.height);
    } else {
        native.setGeometry(b.left, b.top, b.width, b.height);
    }
}

bool IsHidden(const Native& native) { return native.isHidden(); }

void ShowNative(Native& native) { native.show(); }

void RequestRepaint(Native& native, std::span<const TRect> damage)
{
    // Qt unites what it is asked for and paints, then flushes, only that.
    for (const TRect& r : damage)
        native.update(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
    // The drawing that changed the bitmap goes on after Qt's bookkeeping.
    ClearUpperVectorState();
}

std::string GetTitle(const Native& native) { return native.windowTitle().toStdString(); }

void SetTitle(Native& native, const std::string& title)
{
    native.setWindowTitle(QString::fromStdString(title));
    // Assistive technology hears the new name of the window, and of each
    // picture in it, whose name holds the caption's range.
    if (QAccessible::isActive()) {
        QAccessibleEvent window(&native, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&window);
        // (The widgets have no meta-objects of their own: found by their C++ type.)
        for (QWidget* child : native.findChildren<QWidget*>())
            if (dynamic_cast<ImageWidget*>(child) != nullptr) {
                QAccessibleEvent named(child, QAccessible::NameChanged);
                QAccessible::updateAccessibility(&named);
            }
    }
    // The title goes through Qt's text code; whoever set it goes on with
    // arithmetic of ours.
    ClearUpperVectorState();
}

// QImage's Format_RGB32, which Qt paints without converting.
const PixelLayout PlatformPixels = PixelLayout::Xrgb;

} // namespace equitide::forms
