// How events reach the handlers (private to the forms library).
#pragma once

#include "VectorState.h"

#include "forms/Graphics.h"

#include <exception>

namespace equitide::forms {

// Reports the exception being handled, as the event dispatch does: the
// platform's message with its text (ShowFailure). Call only from a catch
// block.
void ReportEventFailure();

// Who shows that message: the application, which sets itself here when it is
// made (TApplication::ShowException, over its main window). The controls
// that raise events sit below the application, which reads their forms, so
// the report reaches up through this one pointer rather than a call.
void SetEventFailureReport(void (*report)(const std::exception& error)) noexcept;

// Runs a handler and reports a failure that escapes it, as the event
// dispatch does for every event: the event loop goes on. A template, so that
// dispatching a mouse move wraps nothing on the heap. Every handler starts
// here, coming from the platform's event loop, so the vector registers that
// Qt's raster code may leave in use are cleared first (see VectorState.h;
// elsewhere that costs a cycle, in the page nothing). What the handler drew
// is painted into the bitmaps when it returns, so that the platform is asked
// to repaint exactly what changed; after a failure, before its message, so
// that the picture shows what was drawn.
template <class Call>
void DispatchEvent(Call&& call)
{
    ClearUpperVectorState();
    try {
        call();
    } catch (...) {
        TCanvas::SettleAll();
        ReportEventFailure();
        return;
    }
    TCanvas::SettleAll();
}

} // namespace equitide::forms
