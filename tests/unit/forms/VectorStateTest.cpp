// Qt's raster code may return with the upper halves of the vector registers
// in use, which slows every later scalar instruction of ours on some
// processors. The forms library clears them wherever Qt hands control back;
// these tests read the processor's record of that state (XGETBV with ECX = 1)
// at those points.
#include "forms/Graphics.h"
#include "window/FrmMain.h"
#include "qt/Access.h"

#include <QCoreApplication>
#include <QMoveEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace {

using equitide::forms::ImageOf;
using equitide::forms::WidgetOf;

#if defined(__x86_64__)
// The state components in use: bit 2 the upper halves of the YMM registers,
// bit 6 the upper halves of ZMM0 to ZMM15. Empty where the processor cannot
// tell.
std::optional<unsigned> VectorStateInUse()
{
    if (!__builtin_cpu_supports("avx"))
        return std::nullopt;
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d) || (c & bit_OSXSAVE) == 0)
        return std::nullopt;
    if (!__get_cpuid_count(0xD, 1, &a, &b, &c, &d) || (a & (1u << 2)) == 0)
        return std::nullopt;
    unsigned low = 0, high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(1));
    return low & ((1u << 2) | (1u << 6));
}
#else
std::optional<unsigned> VectorStateInUse() { return std::nullopt; }
#endif

// Puts the upper halves of the YMM registers in use, as Qt's fills leave
// them: a 256-bit instruction on a register the compiler is told it loses.
void DirtyUpperHalves()
{
#if defined(__x86_64__)
    __asm__ volatile("vpcmpeqd %%ymm0, %%ymm0, %%ymm0" ::: "xmm0");
#endif
}

struct Case {
    const char* name;
    // Runs the step from dirty registers and returns the state seen where
    // our code resumes.
    std::optional<unsigned> (*step)();
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class VectorState : public ::testing::TestWithParam<Case> {};

TEST_P(VectorState, ClearedWhereQtHandsBack)
{
    const auto before = VectorStateInUse();
    if (!before)
        GTEST_SKIP() << "the processor has no AVX registers or does not report their state";
    const auto state = GetParam().step();
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(*state, 0u) << GetParam().name;
}

const Case Cases[]{
    {"caption_set",
     [] {
         const std::string saved = FrmMain->Caption;
         DirtyUpperHalves();
         FrmMain->Caption = "Tidenhub: 917 mm";
         const auto seen = VectorStateInUse();
         FrmMain->Caption = saved;
         return seen;
     }},
    {"bitmap_change_reported",
     [] {
         TImage& image = *FrmMain->ImgDisplay;
         DirtyUpperHalves();
         image.Picture->Bitmap->Changed();
         return VectorStateInUse();
     }},
    {"event_reaching_a_handler",
     [] {
         TPanel& panel = *FrmMain->PnlDisplay;
         const TNotifyEvent saved = panel.OnResize;
         std::optional<unsigned> seen;
         panel.OnResize = [&](TObject*) { seen = VectorStateInUse(); };
         QMoveEvent move(QPoint(1, 1), QPoint(0, 0)); // a move the panel reports
         DirtyUpperHalves();
         QCoreApplication::sendEvent(WidgetOf(panel), &move);
         panel.OnResize = saved;
         return seen;
     }},
};

INSTANTIATE_TEST_SUITE_P(Boundaries, VectorState, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

} // namespace
