// Cosines and sines of angles of any size.
//
// A C library's cos and sin first reduce the argument by multiples of pi/2.
// glibc's and musl's (and so emscripten's) do that exactly for every double;
// mingw-w64's, its long double ones too, use the x87 unit's fcos and fsin,
// whose pi has 66 bits: the remainder loses bits as the angle grows, and
// beyond 1e18 or so nothing of it is left. With such a library, an angle
// beyond a full turn is reduced here, exactly, and its cosine and sine are
// computed in double-double arithmetic to about 2^-100 and rounded once: to
// the nearest double, or for the scene's extended reals to the nearest 64-bit
// value. That is what the exact libraries give, except where they are a unit
// off themselves (glibc's cos and sin of large doubles about once in 700,
// its cosl and sinl once in 40). Within a full turn, where all of the
// program's own angles lie, every library's functions are used as they are.
#pragma once

#include <cmath>
#include <numbers>

// The largest |x| for which the C library's cos and sin are used everywhere:
// the pointer's angles, the sweep's and the profile's lie within a full turn.
inline constexpr double LargestPlainAngle = 2 * std::numbers::pi;

// Whether the C library's cos and sin (and their long double versions) reduce
// every argument exactly: all but mingw-w64's. EQUITIDE_EXACT_REDUCTION, given
// to a build of the model and its users, reduces here on any machine, so that
// this can be checked against a library that does.
#if defined(__MINGW32__) || defined(EQUITIDE_EXACT_REDUCTION)
inline constexpr bool LibraryReducesExactly = false;
#else
inline constexpr bool LibraryReducesExactly = true;
#endif

// Whether Cosine and Sine, and the scene's Sun direction, reduce x here: a
// finite x beyond LargestPlainAngle, where the C library does not reduce
// exactly. Inline, so that where the library does, Cosine and Sine are its
// functions themselves, for the compiler to share as before.
inline bool ReducesHere(double x)
{
    return !LibraryReducesExactly && std::fabs(x) > LargestPlainAngle && std::isfinite(x);
}

// x = Quadrant * pi/2 + (Hi + Lo) with |Hi + Lo| <= pi/4 and Quadrant in 0
// to 3 (the multiple of pi/2 nearest x, modulo a full turn). Hi + Lo is the
// exact remainder to about 2^-103 of itself, for every finite double x; x
// itself (Lo 0) when |x| <= pi/4, and also for NaN and the infinities.
struct TReducedAngle {
    int Quadrant;
    double Hi;
    double Lo;
};

// Payne and Hanek's reduction: x times the bits of 2/pi that reach its
// fraction of a quarter turn, in integers, so that nothing is lost however
// large x is; then that fraction times pi/2 in double-double arithmetic.
TReducedAngle ReduceAngle(double x);

// cos x and sin x, each as an unevaluated sum Hi + Lo of two doubles, to
// about 2^-100 of each; from ReduceAngle and Taylor series to the 28th power.
// For finite x.
struct TPreciseDirection {
    double CosHi;
    double CosLo;
    double SinHi;
    double SinLo;
};
TPreciseDirection PreciseDirection(double x);

// cos x and sin x: the C library's, or where ReducesHere(x) PreciseDirection
// rounded to the nearest double.
inline double Cosine(double x)
{
    if (!ReducesHere(x))
        return std::cos(x);
    const TPreciseDirection d = PreciseDirection(x);
    return d.CosHi + d.CosLo;
}

inline double Sine(double x)
{
    if (!ReducesHere(x))
        return std::sin(x);
    const TPreciseDirection d = PreciseDirection(x);
    return d.SinHi + d.SinLo;
}
