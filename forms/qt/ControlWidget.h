// The Qt widget under every control (private to the forms library): the
// control's surface on the desktop. It paints, and reports the mouse and its
// own geometry to the library, which decides what becomes of them.
#pragma once

#include "private/Platform.h"

#include <QWidget>

class QAccessibleInterface;
class QMouseEvent;

namespace equitide::forms {

class Native : public QWidget {
public:
    Native(TControl* owner, QWidget* parent) : QWidget(parent), owner_(owner) {}
    TControl* Owner() const { return owner_; }
    // Called first when the control goes: no report about it comes after.
    void Detach() { owner_ = nullptr; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

    TControl* owner_;
};

// Qt's accessibility factory for the controls' widgets.
QAccessibleInterface* AccessibleFor(const QString& className, QObject* object);

} // namespace equitide::forms
