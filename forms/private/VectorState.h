// The vector registers as Qt leaves them (private to the forms library).
#pragma once

namespace equitide::forms {

// Qt's raster code picks the widest vector instructions the processor has at
// run time, and some of it returns with the upper halves of the vector
// registers still in use. Until they are cleared, every scalar SSE
// instruction of ours (the whole tide model, the ellipse's spans, the
// scene's arithmetic) waits on them: on Intel processors with AVX-512 that
// made the model ten times slower after the first paint. One vzeroupper
// clears them and costs a cycle. The forms library calls this wherever Qt
// hands control back to our code: when an event reaches a handler (the
// dispatch does it on every platform), and when a call into Qt returns in the
// middle of one (setting the caption, asking for a repaint).
//
// The check for AVX keeps the instruction off processors that lack it (it
// would fault there), and off other architectures it compiles to nothing.
inline void ClearUpperVectorState() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    static const bool hasAvx = __builtin_cpu_supports("avx");
    if (hasAvx)
        __asm__ volatile("vzeroupper");
#endif
}

} // namespace equitide::forms
