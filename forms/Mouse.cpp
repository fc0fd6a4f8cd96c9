#include "private/Capture.h"
#include "private/Platform.h"
#include "forms/Forms.h"

#include <algorithm>
#include <climits>
#include <cstdint>

using namespace equitide::forms;

namespace {

// The flag of a shift state that says the button is held.
TShiftStateFlag HeldFlag(TMouseButton button)
{
    switch (button) {
    case mbLeft: return ssLeft;
    case mbRight: return ssRight;
    case mbMiddle: return ssMiddle;
    }
    return ssLeft;
}

// Hands an event to target, from the form's pixels to the target's own; a
// position far outside stays at the edge of what an int holds.
void Deliver(const TForm& form, TControl& target, TMouseInput input, TMouseButton button, TShiftState shift, int x,
             int y)
{
    long long localX = x, localY = y;
    for (const TControl* c = &target; c != nullptr && c != &form; c = c->Parent()) {
        const Bounds at = GetBounds(c->Surface());
        localX -= at.left;
        localY -= at.top;
    }
    const auto clamp = [](long long v) { return int(std::clamp<long long>(v, INT_MIN, INT_MAX)); };
    target.MouseInput(input, button, shift, clamp(localX), clamp(localY));
}

} // namespace

// The rules by which the mouse reaches a control. A left press captures the
// mouse for the control it is routed to until the left release; meanwhile
// every event goes to that control, wherever the pointer is. Without a
// capture an event goes to the control under the pointer, and outside the
// form to none. A double-click is the second press of the left button; the
// platform reports it instead of that press.
//
// The capture follows the buttons that the platform says are held at each
// event, not only the releases it reports: a release can be lost on the way
// (on X, the left release of a click made while a button pressed outside
// the window is held reaches no widget). An event that says the capturing
// button is up, or that presses it anew, ends the capture first, as that
// button's release there would have ended it, and is then routed without
// it.
void equitide::forms::ReportMouse(TForm& form, TMouseInput input, TMouseButton button, TShiftState shift, int x, int y)
{
    const bool press = input == TMouseInput::Press || input == TMouseInput::DoubleClick;
    if (Capture != nullptr) {
        // (A move names no button of its own.)
        const bool pressedAnew = press && button == CaptureButton;
        const bool itsRelease = input == TMouseInput::Release && button == CaptureButton;
        if (pressedAnew || (!itsRelease && !shift.Contains(HeldFlag(CaptureButton)))) {
            TControl* captor = Capture;
            Capture = nullptr;
            const auto up = std::uint8_t(shift.Flags() & ~(ssDouble | HeldFlag(CaptureButton)));
            Deliver(form, *captor, TMouseInput::Release, CaptureButton, TShiftState(up), x, y);
        }
    }
    TControl* target = Capture;
    if (target == nullptr) {
        target = form.ControlAt(x, y);
        if (target == nullptr)
            return;
    }
    if (button == mbLeft && Capture == nullptr && press) {
        Capture = target;
        CaptureButton = mbLeft;
    }
    if (Capture != nullptr && button == CaptureButton && input == TMouseInput::Release)
        Capture = nullptr;
    Deliver(form, *target, input, button, shift, x, y);
}

void equitide::forms::CancelMouseCapture()
{
    TControl* captor = Capture;
    if (captor == nullptr)
        return;
    Capture = nullptr;
    captor->MouseInput(TMouseInput::Release, mbLeft, TShiftState(), -1, -1);
}
