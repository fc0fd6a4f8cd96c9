// Double-double arithmetic: a value as the unevaluated sum hi + lo of two
// doubles, |lo| at most half a unit of hi's last place, about 106 bits.
// Every step is an exact transformation of doubles (Knuth's two-sum,
// Dekker's product); no fused multiply-add is assumed, and the build forbids
// contracting the steps into one (-ffp-contract=off), which would break the
// products. The model's reduction of large angles and the scene's extended
// cosine, sine and arc tangent both compute in it.
#pragma once

namespace doubledouble {

struct DD {
    double hi, lo;
};

// a + b exactly, for any a and b.
inline DD TwoSum(double a, double b)
{
    const double s = a + b;
    const double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

// a + b exactly, where |a| >= |b| (or a is 0).
inline DD QuickTwoSum(double a, double b)
{
    const double s = a + b;
    return {s, b - (s - a)};
}

// a * b exactly: Dekker's product, a and b split into halves of 26 bits.
inline DD TwoProduct(double a, double b)
{
    constexpr double Splitter = 134217729.0; // 2^27 + 1
    const double p = a * b;
    const double ta = Splitter * a, tb = Splitter * b;
    const double ah = ta - (ta - a), al = a - ah;
    const double bh = tb - (tb - b), bl = b - bh;
    return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

inline DD Add(DD a, DD b)
{
    DD s = TwoSum(a.hi, b.hi);
    const DD t = TwoSum(a.lo, b.lo);
    s.lo += t.hi;
    s = QuickTwoSum(s.hi, s.lo);
    s.lo += t.lo;
    return QuickTwoSum(s.hi, s.lo);
}

inline DD Negate(DD a) { return {-a.hi, -a.lo}; }

inline DD Multiply(DD a, DD b)
{
    DD p = TwoProduct(a.hi, b.hi);
    p.lo += a.hi * b.lo + a.lo * b.hi;
    return QuickTwoSum(p.hi, p.lo);
}

inline DD Multiply(DD a, double b)
{
    DD p = TwoProduct(a.hi, b);
    p.lo += a.lo * b;
    return QuickTwoSum(p.hi, p.lo);
}

// a / b: three quotients of the leading parts, each correcting the last.
inline DD Divide(DD a, DD b)
{
    const double q1 = a.hi / b.hi;
    DD r = Add(a, Negate(Multiply(b, q1)));
    const double q2 = r.hi / b.hi;
    r = Add(r, Negate(Multiply(b, q2)));
    const double q3 = r.hi / b.hi;
    return Add(QuickTwoSum(q1, q2), DD{q3, 0});
}

} // namespace doubledouble
