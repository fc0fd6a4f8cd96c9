#include "private/Dispatch.h"

#include "private/Platform.h"

#include <stdexcept>

namespace {

// Until the application is made (or in a program without one), a failure
// is shown over no window, as the application shows it before its first
// form.
void ShowOverNoWindow(const std::exception& error) { equitide::forms::ShowFailure(nullptr, error); }

using ShowReport = void (*)(const std::exception& error);
constinit ShowReport Report = ShowOverNoWindow;

} // namespace

void equitide::forms::SetEventFailureReport(void (*report)(const std::exception& error)) noexcept { Report = report; }

void equitide::forms::ReportEventFailure()
{
    try {
        throw;
    } catch (const std::exception& error) {
        Report(error);
    } catch (...) {
        Report(std::runtime_error("Unknown error"));
    }
}
