// The rules by which the forms library routes the mouse, with no window
// system in between: the program's main window on the headless platform,
// shown, and each event reported to the library as a platform reports it, in
// the pixels of the form's client area with the buttons held after it. What
// counts is which of the picture's handlers each event reaches, and where.
#include "window/FrmMain.h"

#include "HandlerLog.h"
#include "TestName.h"

#include "private/Platform.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace {

using equitide::forms::ReportMouse;

// One report from the platform; x and y in picture pixels (the picture sits
// 2 pixels inside the client area, behind the panel's bevel).
struct Event {
    TMouseInput input;
    TMouseButton button;
    std::uint8_t held; // the buttons held after the event
    int x, y;
};

Event Press(TMouseButton button, std::uint8_t held, int x, int y) { return {TMouseInput::Press, button, held, x, y}; }
Event Release(TMouseButton button, std::uint8_t held, int x, int y) { return {TMouseInput::Release, button, held, x, y}; }
Event Move(std::uint8_t held, int x, int y) { return {TMouseInput::Move, mbLeft, held, x, y}; }

constexpr std::uint8_t None = 0;

struct RuleCase {
    const char* name;
    std::vector<Event> events;
    std::vector<std::string> calls; // the picture's handlers reached, in order
    bool dragging;                  // Dragging afterwards
};

void PrintTo(const RuleCase& c, std::ostream* out) { *out << c.name; }

class MouseRules : public ::testing::TestWithParam<RuleCase> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(int(FrmMain->ImgDisplay->Left), 2);
        ASSERT_EQ(int(FrmMain->ImgDisplay->Width), 512);
        // No capture is left from the case before.
        equitide::forms::CancelMouseCapture();
        SunAngle = equitide::StartSunAngle;
        Dragging = false;
    }
};

TEST_P(MouseRules, HandlersReached)
{
    const RuleCase& c = GetParam();
    HandlerLog log;
    for (const Event& e : c.events)
        ReportMouse(*FrmMain, e.input, e.button, TShiftState(e.held), e.x + 2, e.y + 2);
    EXPECT_EQ(log.calls, c.calls);
    EXPECT_EQ(Dragging, c.dragging);
}

const RuleCase Cases[]{
    // The capture of a left press.
    {"a left drag goes on outside the window until the left release",
     {Press(mbLeft, ssLeft, 300, 256), Move(ssLeft, -1000, 256), Release(mbLeft, None, -1000, 256)},
     {"MouseDown left at (300, 256)", "MouseMove at (-1000, 256)", "MouseUp left at (-1000, 256)"},
     false},
    {"a right press captures nothing",
     {Press(mbRight, ssRight, 300, 256), Move(ssRight, -1000, 256), Release(mbRight, None, -1000, 256)},
     {"MouseDown right at (300, 256)"},
     true},
    {"while the left button captures, a right click on the bevel goes to the picture",
     {Press(mbLeft, ssLeft, 511, 256), Press(mbRight, ssLeft | ssRight, -1, 256), Release(mbRight, ssLeft, -1, 256)},
     {"MouseDown left at (511, 256)", "MouseDown right at (-1, 256)", "MouseUp right at (-1, 256)"},
     false},
    {"bare moves after a right release outside turn the Sun",
     {Press(mbRight, ssRight, 300, 256), Release(mbRight, None, -1000, 256), Move(None, 256, 0)},
     {"MouseDown right at (300, 256)", "MouseMove at (256, 0)"},
     true},
    // A left capture whose release never came ends at the first event that
    // says the left button is up, as that release would have, where it
    // happens; the event then goes where it would without a capture.
    {"a move without the left button ends a left capture as its release there",
     {Press(mbLeft, ssLeft, 100, 100), Move(None, 300, 300), Move(None, 256, 0)},
     {"MouseDown left at (100, 100)", "MouseUp left at (300, 300)", "MouseMove at (300, 300)",
      "MouseMove at (256, 0)"},
     false},
    {"a move outside the window without the left button ends a left capture",
     {Press(mbLeft, ssLeft, 100, 100), Move(None, -1000, 256)},
     {"MouseDown left at (100, 100)", "MouseUp left at (-1000, 256)"},
     false},
    {"a move with the right button held but not the left ends a left capture",
     {Press(mbRight, ssRight, 300, 300), Press(mbLeft, ssLeft | ssRight, 100, 100), Move(ssRight, 256, 0)},
     {"MouseDown right at (300, 300)", "MouseDown left at (100, 100)", "MouseUp left at (256, 0)",
      "MouseMove at (256, 0)"},
     false},
    {"a right press without the left button ends a left capture, then goes to the bevel",
     {Press(mbLeft, ssLeft, 100, 100), Press(mbRight, ssRight, -1, 256)},
     {"MouseDown left at (100, 100)", "MouseUp left at (-1, 256)"},
     false},
    {"a right release that leaves no left button held ends a left capture",
     {Press(mbLeft, ssLeft, 100, 100), Press(mbRight, ssLeft | ssRight, 100, 100), Release(mbRight, None, -1000, 256)},
     {"MouseDown left at (100, 100)", "MouseDown right at (100, 100)", "MouseUp left at (-1000, 256)"},
     false},
    {"a move without the left button ends the bevel's capture, and the next click reaches the picture",
     {Press(mbLeft, ssLeft | ssRight, -1, 100), Move(None, 511, 256), Press(mbLeft, ssLeft, 511, 256),
      Release(mbLeft, None, 511, 256)},
     {"MouseMove at (511, 256)", "MouseDown left at (511, 256)", "MouseUp left at (511, 256)"},
     false},
    {"a left press during a left capture ends it first",
     {Press(mbLeft, ssLeft, -1, 100), Press(mbLeft, ssLeft, 511, 256), Move(ssLeft, -1000, 256)},
     {"MouseDown left at (511, 256)", "MouseMove at (-1000, 256)"},
     true},
    {"a left double-click during a left capture ends it first",
     {Press(mbLeft, ssLeft, -1, 100), {TMouseInput::DoubleClick, mbLeft, ssLeft | ssDouble, 511, 256}},
     {"DblClick", "MouseDown left double at (511, 256)"},
     true},
};

INSTANTIATE_TEST_SUITE_P(Capture, MouseRules, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<RuleCase>& p) { return TestName(p.param.name); });

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    equitide::StartHeadless();
    // Shown, the form lays out its panel and picture as on the screen.
    FrmMain->Show();
    const int status = RUN_ALL_TESTS();
    Application->Finalize();
    return status;
}
