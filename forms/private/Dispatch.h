// How events reach the handlers (private to the forms library).
#pragma once

#include "VectorState.h"

#include "forms/Graphics.h"

namespace equitide::forms {

// Reports the exception being handled, as the event dispatch does: a
// message box with its text. Call only from a catch block.
void ReportEventFailure();

// Runs a handler and reports a failure that escapes it, as the event
// dispatch does for every event: the event loop goes on. A template, so that
// dispatching a mouse move wraps nothing on the heap. Every handler starts
// here, coming from Qt's event loop, so the vector registers are cleared
// first. What the handler drew is painted into the bitmaps when it returns,
// so that the platform is asked to repaint exactly what changed; after a
// failure, before its message, so that the picture shows what was drawn.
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
