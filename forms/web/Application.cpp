// The application in a web page: the browser runs the events, so there is
// no loop of ours; a failure in a handler is shown on the page, which goes on.
#include "forms/Forms.h"
#include "forms/private/Platform.h"

#include <emscripten.h>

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
// clang-format on

struct TApplication::Platform {};

TApplication::TApplication() : platform_(std::make_unique<Platform>()) {}

TApplication::~TApplication() = default;

void TApplication::Initialize() {}

void TApplication::InitializeHeadless(THeadless) {}

void TApplication::Run()
{
    TForm* main = MainForm();
    if (main == nullptr)
        return;
    // The form's client area is the page's, from the start.
    equitide::forms::Bounds b = equitide::forms::GetBounds(main->Surface());
    b.width = std::max(equitide_page_client_width(), 0);
    b.height = std::max(equitide_page_client_height(), 0);
    equitide::forms::SetBounds(main->Surface(), b);
    main->Show();
}

void TApplication::Finalize() { DestroyForms(); }

// The message takes the user's attention, as a message box takes the focus
// from the window on the desktop: a mouse capture ends with it.
void TApplication::ShowException(const std::exception& error)
{
    equitide::forms::CancelMouseCapture();
    equitide_page_report_error(error.what());
}
