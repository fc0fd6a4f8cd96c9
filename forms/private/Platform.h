// What the forms library asks of the platform underneath (private to the
// library). The control tree, the layout and the rules that decide which
// control gets the mouse are the library's own; a platform makes a surface
// for each control, places and shows it, asks for repaints, keeps the title,
// and reports back raw input, changes of geometry and paints. Exactly one
// platform is linked, chosen when the library is built (forms/qt/ on the
// desktop, forms/web/ in the browser), so none of this is virtual.
#pragma once

#include "forms/Controls.h"

#include <string>
#include <string_view>

namespace equitide::forms {

// The platform's surface of one control; each platform defines it.
class Native;

enum class NativeKind { Form, Panel, Image };

// A control's place in its parent's coordinates, or for a form its client
// area on the screen.
struct Bounds {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// Makes the surface of owner inside parent's surface (none for a form).
Native* CreateNative(TControl& owner, NativeKind kind, Native* parent);
// Ends the surface; no report about owner comes from it afterwards.
void DestroyNative(Native* native) noexcept;

Bounds GetBounds(const Native& native);
// Sizes are never negative here.
void SetBounds(Native& native, const Bounds& bounds);
// Whether the control was hidden on its own (its parent's visibility aside).
bool IsHidden(const Native& native);
void ShowNative(Native& native);

// The bitmap of an image changed: show it again at the next paint.
void RequestRepaint(Native& native);

std::string GetTitle(const Native& native);
void SetTitle(Native& native, const std::string& title);

// The text of a form definition compiled into the program, by its resource
// name (the class name in capitals); throws EReadError when there is none.
std::string ReadResource(std::string_view name);

// Reports from the platform to the library.
//
// The mouse, in the pixels of the form's client area; the library routes it.
void ReportMouse(TForm& form, TMouseInput input, TMouseButton button, TShiftState shift, int x, int y);
// The control's size, position, stacking or visibility changed.
void ReportGeometry(TControl& control);
// The form lost the user's attention (its window was deactivated) and with it
// the mouse: the control holding the capture receives a left-button release
// at (-1, -1).
void CancelMouseCapture();

} // namespace equitide::forms
