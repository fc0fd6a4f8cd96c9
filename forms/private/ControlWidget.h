// The Qt widget under every control (private to the forms library). It hands
// the mouse to the library's routing, which decides the control that gets
// each event as the window system's rules have it: the control that holds
// the mouse capture, otherwise the control under the pointer.
#pragma once

#include "forms/Controls.h"

#include <QWidget>

class QMouseEvent;

class ControlWidget : public QWidget {
public:
    ControlWidget(TControl* owner, QWidget* parent) : QWidget(parent), owner_(owner) {}
    TControl* Owner() const { return owner_; }
    // Called first by the control's destructor: no event reaches it after.
    void Detach() { owner_ = nullptr; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

    TControl* owner_;
};

// Cancels the mouse capture, as when the window that holds it loses
// activation: the capturing control receives a left-button release at
// (-1, -1).
void CancelMouseCapture();
