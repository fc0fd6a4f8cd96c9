// What a platform supplies to the forms library, and what it reports back
// (private to the library). The control tree, the layout, the rules that
// decide which control gets the mouse, the canvas and the text layout are the
// library's own; a platform gives each control a surface and hands on what
// the window system reports.
//
// A platform is one folder under forms/ (qt/ on the desktop, win32/ on
// Windows, web/ in a browser, headless/ with no window system) and one line
// in forms/CMakeLists.txt: an OBJECT library equitide_platform_<name> that
// links equitide_forms. A program links exactly one, chosen when it is
// built, so nothing here is virtual. The platform defines, each once:
//
//   start-up and end   StartPlatform, RunPlatform, EndPlatform,
//                      PlatformStarted, AbandonPlatform
//   a failure's message ShowFailure
//   surfaces           CreateNative, DestroyNative, GetBounds, SetBounds,
//                      IsHidden, ShowNative, RequestRepaint, GetTitle, SetTitle
//   the pixel layout   PlatformPixels
//
// and calls ReportMouse, ReportGeometry and CancelMouseCapture when the
// window system reports those. The text face is not the platform's: the core
// links FreeType's or the baked table, whichever its target has
// (forms/CMakeLists.txt).
#pragma once

#include "forms/Controls.h"

#include "forms/Graphics.h"

#include <span>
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

// ---------------------------------------------------------------------------
// Start-up and end.

enum class StartMode {
    Screen,         // the user's window system
    Hidden,         // no screen: programs that draw but show nothing
    ShownOffscreen, // windows shown, but on no screen (tests)
};

// Starts the window system; a second call does nothing. A window system that
// cannot be reached ends the process with one line and status 1.
void StartPlatform(StartMode mode);

// Whether the last return from RunPlatform means the program is over.
enum class RunEnd {
    Closed,   // the main window was closed: the program ends
    Continues // the events are the browser's: the program lives on
};

// Shows the main window (if any) and runs the events.
RunEnd RunPlatform(Native* main);

// Shuts the window system down, after the forms are gone.
void EndPlatform() noexcept;

// Whether the window system is started and not ended.
bool PlatformStarted();

// The process ends with the window system still started: let go of it
// without tearing it down, since its own globals may be gone already. The
// forms' surfaces are let go with it.
void AbandonPlatform() noexcept;

// The standard report of a failure inside an event: a message over window
// (the main window, or none), modal; a mouse capture ends with it. The
// message is error's text, or the platform's own words for a failure it
// knows.
void ShowFailure(Native* window, const std::exception& error);

// ---------------------------------------------------------------------------
// Surfaces.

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

// The bitmap of an image changed inside these rectangles (of the control,
// which shows the bitmap from its top-left): show them again at the next
// paint. A paint reads the bitmap's pixels through its const accessors.
void RequestRepaint(Native& native, std::span<const TRect> damage);

std::string GetTitle(const Native& native);
void SetTitle(Native& native, const std::string& title);

// ---------------------------------------------------------------------------
// Pixels.

// How a bitmap's 32-bit pixel words hold a colour: what the platform shows
// without converting.
enum class PixelLayout {
    Xrgb, // the word 0xFFRRGGBB
    Rgba, // the bytes red, green, blue, 255 in memory order (little-endian)
};
extern const PixelLayout PlatformPixels;

// ---------------------------------------------------------------------------
// Reports from the platform to the library.
//
// The mouse, in the pixels of the form's client area; the library routes it.
// shift holds the buttons held once the event has happened, as the window
// system says: a press's own button among them, a release's not, and at a
// move every button that is down. The library trusts them over the order of
// the presses and releases it was sent: a capture ends at the first event
// that says its button is up.
void ReportMouse(TForm& form, TMouseInput input, TMouseButton button, TShiftState shift, int x, int y);
// The control's size, position, stacking or visibility changed.
void ReportGeometry(TControl& control);
// The form lost the user's attention (its window was deactivated) and with it
// the mouse: the control holding the capture receives a left-button release
// at (-1, -1).
void CancelMouseCapture();

} // namespace equitide::forms
