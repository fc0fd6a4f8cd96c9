// Components, controls and the event types of the forms library.
#pragma once

#include "Property.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TControl;
class TForm;

namespace equitide::forms {
class Native;
enum class NativeKind;
void ReportGeometry(TControl& control);
} // namespace equitide::forms

class TObject {
public:
    virtual ~TObject() = default;
};

class TComponent : public TObject {
public:
    std::string Name;
};

enum TMouseButton { mbLeft, mbRight, mbMiddle };

enum TShiftStateFlag : std::uint8_t {
    ssShift = 1 << 0,
    ssAlt = 1 << 1,
    ssCtrl = 1 << 2,
    ssLeft = 1 << 3,
    ssRight = 1 << 4,
    ssMiddle = 1 << 5,
    ssDouble = 1 << 6, // the second press of a double-click
};

// The modifier keys and mouse buttons held, plus the double-click flag.
class TShiftState {
public:
    constexpr TShiftState() = default;
    constexpr TShiftState(std::uint8_t flags) : flags_(flags) {}
    constexpr bool Contains(TShiftStateFlag flag) const { return (flags_ & flag) != 0; }
    constexpr std::uint8_t Flags() const { return flags_; }

private:
    std::uint8_t flags_ = 0;
};

// Handlers: bound methods of the form, called with the component that raised the event.
using TNotifyEvent = std::function<void(TObject* Sender)>;
using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;

enum TAlign { alNone, alClient };

// What happened to the mouse, as routed to a control.
enum class TMouseInput { Press, DoubleClick, Release, Move };

// What assistive technology (a screen reader) is told that a control shows,
// where its pixels alone say it: a picture. The program names its controls
// through one namer; without one, or where it gives "", a control has no
// name of its own.
using TAccessibleNamer = std::function<std::string(const TControl& control)>;
class TAccessibleNames {
public:
    explicit TAccessibleNames(TAccessibleNamer namer);
};
std::string AccessibleName(const TControl& control);

// A component with a window of its own, placed inside its parent's client area.
class TControl : public TComponent {
    int GetLeft() const;
    int GetTop() const;
    int GetWidth() const;
    int GetHeight() const;
    void SetLeft(int left);
    void SetTop(int top);
    void SetWidth(int width);
    void SetHeight(int height);

public:
    ~TControl() override;
    TControl(const TControl&) = delete;
    TControl& operator=(const TControl&) = delete;

    TProperty<TControl, int, &TControl::GetLeft, &TControl::SetLeft> Left{this};
    TProperty<TControl, int, &TControl::GetTop, &TControl::SetTop> Top{this};
    TProperty<TControl, int, &TControl::GetWidth, &TControl::SetWidth> Width{this};
    TProperty<TControl, int, &TControl::GetHeight, &TControl::SetHeight> Height{this};
    TAlign Align = alNone;

    TControl* Parent() const { return parent_; }
    // The platform's surface underneath.
    equitide::forms::Native& Surface() const { return *native_; }

    // Lays out the children aligned to fill this control's client area. A
    // child is left as it is when the area it would get has no width or no
    // height, so a control never becomes empty.
    void AlignControls();

    // Receives the mouse events routed to this control, in its own pixel
    // coordinates. A left press captures the mouse for the control it is
    // routed to until the left release: meanwhile every event goes to that
    // control, wherever the pointer is. An event that says the left button
    // is up, or pressed anew, ends the capture as the release would, at
    // its position, before it is routed. Without a capture an event goes to
    // the control under the pointer, and outside the window to none.
    virtual void MouseInput(TMouseInput input, TMouseButton button, TShiftState shift, int x, int y);

    // The deepest visible control at (x, y) of this control's area, the
    // control itself when no child is there; nullptr outside the area.
    TControl* ControlAt(int x, int y);

protected:
    TControl(equitide::forms::NativeKind kind, TControl* parent);
    // The distance from each edge to the client area.
    virtual int ClientInset() const { return 0; }
    // The platform reports that the size, position, stacking or visibility
    // changed.
    virtual void GeometryChanged() {}

    equitide::forms::Native* native_;

private:
    friend void equitide::forms::ReportGeometry(TControl& control);
    TControl* parent_;
    std::vector<TControl*> children_;
};
