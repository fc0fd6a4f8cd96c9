#include "Controls.h"

#include "private/ControlWidget.h"
#include "private/Dispatch.h"
#include "Forms.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include <cmath>

#include <algorithm>
#include <stdexcept>

TControl::TControl(QWidget* widget, TControl* parent) : widget_(widget), parent_(parent)
{
    if (parent_ != nullptr)
        parent_->children_.push_back(this);
}


namespace {

// The control that holds the mouse capture, if any.
TControl* Capture = nullptr;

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
// down, wherever the pointer is; the routing here decides afresh, from the
// capture and the position, which control gets each one.
void Route(ControlWidget* receiver, QMouseEvent* e, TMouseInput input)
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
    // The window's own ratio: the widget's is rounded to 1/65536.
    const QWindow* handle = window->windowHandle();
    const qreal ratio = handle != nullptr ? handle->devicePixelRatio() : window->devicePixelRatio();
    const QPointF inWindow = DrawnPixel(e->scenePosition(), ratio);
    TControl* target = Capture;
    if (target == nullptr) {
        const QPoint at(Pixel(inWindow.x()), Pixel(inWindow.y()));
        if (!window->rect().contains(at))
            return;
        QWidget* hit = window->childAt(at);
        auto* control = dynamic_cast<ControlWidget*>(hit != nullptr ? hit : window);
        if (control == nullptr || control->Owner() == nullptr)
            return;
        target = control->Owner();
    }
    if (button == mbLeft && Capture == nullptr && (input == TMouseInput::Press || input == TMouseInput::DoubleClick))
        Capture = target;
    if (button == mbLeft && input == TMouseInput::Release)
        Capture = nullptr;
    const QPointF local = target->Handle()->mapFrom(window, inWindow);
    target->MouseInput(input, button, ShiftOf(*e, input == TMouseInput::DoubleClick ? ssDouble : 0), Pixel(local.x()),
                       Pixel(local.y()));
}

} // namespace

void ControlWidget::mousePressEvent(QMouseEvent* e) { Route(this, e, TMouseInput::Press); }
// Qt reports the second press of a double-click as this event alone.
void ControlWidget::mouseDoubleClickEvent(QMouseEvent* e) { Route(this, e, TMouseInput::DoubleClick); }
void ControlWidget::mouseReleaseEvent(QMouseEvent* e) { Route(this, e, TMouseInput::Release); }
void ControlWidget::mouseMoveEvent(QMouseEvent* e) { Route(this, e, TMouseInput::Move); }

void CancelMouseCapture()
{
    TControl* captor = Capture;
    if (captor == nullptr)
        return;
    Capture = nullptr;
    captor->MouseInput(TMouseInput::Release, mbLeft, TShiftState(), -1, -1);
}

void TControl::MouseInput(TMouseInput, TMouseButton, TShiftState, int, int) {}

TControl::~TControl()
{
    if (Capture == this)
        Capture = nullptr;
    static_cast<ControlWidget*>(widget_)->Detach();
    if (parent_ != nullptr)
        std::erase(parent_->children_, this);
    delete widget_;
}

int TControl::GetLeft() const { return widget_->x(); }
int TControl::GetTop() const { return widget_->y(); }
int TControl::GetWidth() const { return widget_->width(); }
int TControl::GetHeight() const { return widget_->height(); }
void TControl::SetLeft(int left) { widget_->move(left, widget_->y()); }
void TControl::SetTop(int top) { widget_->move(widget_->x(), top); }
void TControl::SetWidth(int width) { widget_->resize(std::max(width, 0), widget_->height()); }
void TControl::SetHeight(int height) { widget_->resize(widget_->width(), std::max(height, 0)); }

void TControl::AlignControls()
{
    const int inset = ClientInset();
    const int width = widget_->width() - 2 * inset;
    const int height = widget_->height() - 2 * inset;
    if (width <= 0 || height <= 0)
        return;
    for (TControl* child : children_)
        if (child->Align == alClient)
            child->widget_->setGeometry(inset, inset, width, height);
}

void equitide::forms::ReportEventFailure()
{
    try {
        throw;
    } catch (const std::exception& error) {
        Application->ShowException(error);
    } catch (...) {
        Application->ShowException(std::runtime_error("Unknown error"));
    }
}
