// The application in a web page: the browser runs the events, so there is
// no loop of ours; a failure in a handler is shown on the page, which goes on.
#include "private/Platform.h"

#include <emscripten.h>

#include <algorithm>

// clang-format off
EM_JS(int, equitide_page_client_width, (), {
    return Module.equitidePage.clientWidth();
});
EM_JS(int, equitide_page_client_height, (), {
    return Module.equitidePage.clientHeight();
});
EM_JS(void, equitide_page_report_error, (const char* text), {
    Module.equitidePage.showError(UTF8ToString(text));
});
EM_JS(void, equitide_page_report_no_bitmap, (int width, int height), {
    Module.equitidePage.showNoBitmap(width, height);
});
// clang-format on

namespace equitide::forms {

// The page is there before the program; nothing is started or ended.
void StartPlatform(StartMode) {}

RunEnd RunPlatform(Native* main)
{
    if (main == nullptr)
        return RunEnd::Continues;
    // The form's client area is the page's, from the start.
    Bounds b = GetBounds(*main);
    b.width = std::max(equitide_page_client_width(), 0);
    b.height = std::max(equitide_page_client_height(), 0);
    SetBounds(*main, b);
    ShowNative(*main);
    return RunEnd::Continues;
}

void EndPlatform() noexcept {}

bool PlatformStarted() { return false; }

void AbandonPlatform() noexcept {}

// The message takes the user's attention, as a message box takes the focus
// from the window on the desktop: a mouse capture ends with it. A bitmap that
// could not be had is told in the page's German, with the size asked for.
void ShowFailure(Native*, const std::exception& error)
{
    CancelMouseCapture();
    if (const auto* bitmap = dynamic_cast<const EOutOfResources*>(&error))
        equitide_page_report_no_bitmap(bitmap->Width(), bitmap->Height());
    else
        equitide_page_report_error(error.what());
}

// The page's image data: the bytes red, green, blue, alpha.
const PixelLayout PlatformPixels = PixelLayout::Rgba;

} // namespace equitide::forms
