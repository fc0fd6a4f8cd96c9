// The mouse capture (private to the forms library): the control that holds
// it, if any, and the button whose press took it. The rules that take and end
// it are the mouse's (Mouse.cpp); the controls keep it (Controls.cpp), so that
// a control that ends lets go of a capture it holds without calling up into
// those rules.
#pragma once

#include "forms/Controls.h"

namespace equitide::forms {

extern TControl* Capture;
extern TMouseButton CaptureButton;

} // namespace equitide::forms
