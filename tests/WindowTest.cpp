// The real window driven through Qt's event delivery, on the offscreen
// platform: mouse events go to the QWindow, as a window system would send
// them, never to the handlers directly.
#include "forms/Graphics.h"
#include "window/FrmMain.h"
#include "window/Scene.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace {

using equitide::PointerAngle;
using equitide::StartSunAngle;

constexpr double Pi = std::numbers::pi;

// Counts the scenes drawn: each begins by clearing the picture.
class DrawCounter : public TCanvasObserver {
public:
    void Operation(std::string_view line) override { draws += line.starts_with("Rectangle("); }
    int draws = 0;
};

QWidget* Window() { return FrmMain->Handle(); }
QWindow* Handle() { return Window()->windowHandle(); }
TBitmap* Bitmap() { return FrmMain->ImgDisplay->Picture->Bitmap; }
// A picture pixel in window coordinates: the picture sits inside the panel's 2-pixel bevel.
QPoint At(int x, int y) { return {x + 2, y + 2}; }

void ResizePicture(int width, int height)
{
    Window()->resize(width + 4, height + 4);
    QCoreApplication::processEvents();
}

Qt::MouseButton QtButton(TMouseButton b)
{
    return b == mbLeft ? Qt::LeftButton : b == mbRight ? Qt::RightButton : Qt::MiddleButton;
}

struct Step {
    enum Kind { Press, Release, Move, DoubleClick, Resize } kind;
    int x, y;
    TMouseButton button = mbLeft;
    Qt::KeyboardModifiers keys = Qt::NoModifier;
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResizePicture(512, 512);
        SunAngle = StartSunAngle;
        Dragging = false;
        Bitmap()->Canvas->SetObserver(&counter);
    }
    void TearDown() override
    {
        Bitmap()->Canvas->SetObserver(nullptr);
        // Leaves no button held for the next test.
        for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton})
            if (QGuiApplication::mouseButtons() & b)
                QTest::mouseRelease(Handle(), b, {}, At(10, 10));
    }

    void Play(const std::vector<Step>& steps)
    {
        for (const Step& s : steps) {
            const QPoint p = At(s.x, s.y);
            switch (s.kind) {
            case Step::Press: QTest::mousePress(Handle(), QtButton(s.button), s.keys, p); break;
            case Step::Release: QTest::mouseRelease(Handle(), QtButton(s.button), s.keys, p); break;
            case Step::Move: QTest::mouseMove(Handle(), p); break;
            case Step::DoubleClick: QTest::mouseDClick(Handle(), QtButton(s.button), s.keys, p); break;
            case Step::Resize: ResizePicture(s.x, s.y); break;
            }
        }
        QCoreApplication::processEvents();
    }

    DrawCounter counter;
};

TEST_F(WindowTest, StartUp)
{
    EXPECT_EQ(SunAngle, StartSunAngle);
    EXPECT_FALSE(Dragging);
    EXPECT_EQ(std::string(FrmMain->Caption), "Tidenhub: 174 mm");
    EXPECT_EQ(int(FrmMain->ImgDisplay->Width), 512);
    EXPECT_EQ(int(FrmMain->ImgDisplay->Height), 512);
}

TEST_F(WindowTest, EventSequences)
{
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::optional<double> angle; // expected SunAngle, unchanged when empty
        bool dragging;
        int draws;
    };
    using S = Step;
    const std::vector<Case> cases{
        {"press on the Moon side", {{S::Press, 511, 256}}, 0.0, true, 1},
        {"press at the top", {{S::Press, 256, 0}}, Pi / 2, true, 1},
        {"press at the left edge gives pi", {{S::Press, 0, 256}}, Pi, true, 1},
        {"press at the bottom", {{S::Press, 256, 511}}, -std::atan2(255.0, 0.0), true, 1},
        {"press top left", {{S::Press, 0, 0}}, 3 * Pi / 4, true, 1},
        {"press top right", {{S::Press, 511, 0}}, std::atan2(256.0, 255.0), true, 1},
        {"press at the centre", {{S::Press, 256, 256}}, 0.0, true, 1},
        {"press and release", {{S::Press, 511, 256}, {S::Release, 511, 256}}, 0.0, false, 1},
        {"right press with keys held", {{S::Press, 0, 256, mbRight, Qt::ShiftModifier | Qt::ControlModifier}}, Pi, true, 1},
        {"middle press", {{S::Press, 256, 0, mbMiddle}}, Pi / 2, true, 1},
        {"move without press", {{S::Move, 300, 300}, {S::Move, 10, 10}}, std::nullopt, false, 0},
        {"move after release", {{S::Press, 511, 256}, {S::Release, 511, 256}, {S::Move, 256, 0}}, 0.0, false, 1},
        {"drag", {{S::Press, 511, 256}, {S::Move, 400, 100}, {S::Move, 256, 0}}, Pi / 2, true, 3},
        {"left double-click draws three times",
         {{S::DoubleClick, 511, 256}},
         0.0,
         false,
         3},
        {"left drag taken outside the window", {{S::Press, 300, 256}, {S::Move, -1000, 256}}, Pi, true, 2},
        {"left release outside the window ends the drag",
         {{S::Press, 300, 256}, {S::Move, -1000, 256}, {S::Release, -1000, 256}},
         Pi,
         false,
         2},
        {"right drag off the picture is not followed",
         {{S::Press, 300, 256, mbRight}, {S::Move, -1000, 256}, {S::Release, -1000, 256, mbRight}},
         std::atan2(0.0, 44.0),
         true,
         1},
        {"after a right release outside, bare moves turn the Sun",
         {{S::Press, 300, 256, mbRight}, {S::Release, -1000, 256, mbRight}, {S::Move, 256, 0}},
         Pi / 2,
         true,
         2},
        {"a click on the picture ends it",
         {{S::Press, 300, 256, mbRight}, {S::Release, -1000, 256, mbRight}, {S::Press, 0, 256}, {S::Release, 0, 256}},
         Pi,
         false,
         3}, // the pointer's way back to the picture is a move while dragging
        // Qt moves the pointer to each event's position first, so every step
        // at a new place is also a move.
        {"a release over the picture reaches it after a press on the bevel",
         {{S::Press, 300, 256, mbRight},
          {S::Release, -1000, 256, mbRight},
          {S::Press, -1, 100, mbMiddle},
          {S::Release, 100, 100, mbMiddle}},
         3 * Pi / 4,
         false,
         2},
        {"a left press on the bevel captures for the panel", {{S::Press, -1, 100}, {S::Move, 100, 100}, {S::Release, 100, 100}},
         std::nullopt, false, 0},
        {"while the left button captures, other buttons go to the picture too",
         {{S::Press, 511, 256}, {S::Press, -1, 256, mbRight}, {S::Release, -1, 256, mbRight}},
         Pi,
         false,
         3},
        {"a left release outside the window while other buttons are held",
         {{S::Press, 300, 256}, {S::Press, 300, 256, mbRight}, {S::Release, 100, 700}},
         std::atan2(-444.0, -156.0),
         false,
         3},
        {"a resize during a left drag keeps the capture",
         {{S::Press, 300, 256}, {S::Resize, 200, 300}, {S::Release, 100, 700}},
         -Pi / 2,
         false,
         4},
        {"right double-click: no double-click event, second press flagged",
         {{S::DoubleClick, 256, 0, mbRight}},
         Pi / 2,
         false,
         2},
    };
    for (const Case& c : cases) {
        SetUp();
        counter.draws = 0;
        const double before = SunAngle;
        Play(c.steps);
        EXPECT_DOUBLE_EQ(SunAngle, c.angle.value_or(before)) << c.name;
        EXPECT_EQ(Dragging, c.dragging) << c.name;
        EXPECT_EQ(counter.draws, c.draws) << c.name;
        TearDown();
    }
}

TEST_F(WindowTest, PressesOnPicturesOfOtherSizes)
{
    struct Case {
        int width, height, x, y;
        double angle;
    };
    const Case cases[]{{511, 511, 255, 255, 3 * Pi / 4}, {600, 400, 300, 0, Pi / 2}, {600, 400, 599, 0, std::atan2(200.0, 299.0)}};
    for (const Case& c : cases) {
        ResizePicture(c.width, c.height);
        Play({{Step::Press, c.x, c.y}, {Step::Release, c.x, c.y}});
        EXPECT_DOUBLE_EQ(SunAngle, c.angle) << c.width << "x" << c.height;
        TearDown();
    }
}

TEST(PointerAngle, FormulaCases)
{
    struct Case {
        int x, y, w, h;
        double angle;
    };
    const Case cases[]{{512, 256, 512, 512, 0},         {256, 0, 512, 512, Pi / 2},      {0, 256, 512, 512, Pi},
                       {256, 512, 512, 512, -Pi / 2},   {0, 0, 512, 512, 3 * Pi / 4},    {511, 0, 512, 512, 0.78735511},
                       {256, 256, 512, 512, 0},         {255, 255, 511, 511, 3 * Pi / 4}, {600, 0, 600, 400, 0.58800260},
                       {300, 0, 600, 400, Pi / 2},      {-1000, 256, 512, 512, Pi}};
    for (const Case& c : cases)
        EXPECT_NEAR(PointerAngle(c.x, c.y, c.w, c.h), c.angle, 5e-9) << c.x << "," << c.y;
    EXPECT_EQ(PointerAngle(0, 256, 512, 512), Pi); // +pi, not -pi
    EXPECT_EQ(PointerAngle(256, 256, 512, 512), 0.0);
}

TEST_F(WindowTest, ResizeSizesTheBitmapAndRedraws)
{
    Play({{Step::Press, 0, 0}, {Step::Release, 0, 0}});
    counter.draws = 0;
    ResizePicture(800, 600);
    EXPECT_EQ(int(FrmMain->ImgDisplay->Width), 800);
    EXPECT_EQ(int(FrmMain->ImgDisplay->Height), 600);
    EXPECT_EQ(int(Bitmap()->Width), 800);
    EXPECT_EQ(int(Bitmap()->Height), 600);
    EXPECT_GE(counter.draws, 1);
    EXPECT_DOUBLE_EQ(SunAngle, 3 * Pi / 4);
}

TEST_F(WindowTest, TinyClientAreaLeavesThePictureAlone)
{
    ResizePicture(300, 200);
    counter.draws = 0;
    Window()->resize(3, 3);
    QCoreApplication::processEvents();
    EXPECT_EQ(int(FrmMain->PnlDisplay->Width), 3);
    EXPECT_EQ(int(FrmMain->ImgDisplay->Width), 300);
    EXPECT_EQ(int(FrmMain->ImgDisplay->Height), 200);
    EXPECT_EQ(int(Bitmap()->Width), 300);
    EXPECT_GE(counter.draws, 1); // the panel still reports its resize
}

TEST_F(WindowTest, PanelReportsStackingAndVisibility)
{
    QWidget* panel = FrmMain->PnlDisplay->Handle();
    QWidget sibling(Window()); // the stacking order needs two to change
    counter.draws = 0;
    panel->raise();
    EXPECT_EQ(counter.draws, 1) << "stacking order";
    panel->hide();
    EXPECT_EQ(counter.draws, 2) << "hidden";
    panel->show();
    QCoreApplication::processEvents();
    EXPECT_GE(counter.draws, 3) << "shown";
}

TEST_F(WindowTest, LostCaptureDeliversARelease)
{
    QApplication::setActiveWindow(Window());
    QCoreApplication::processEvents();
    ASSERT_TRUE(Window()->isActiveWindow());
    TImage* image = FrmMain->ImgDisplay;
    const TMouseEvent saved = image->OnMouseUp;
    std::vector<std::pair<int, int>> releases;
    image->OnMouseUp = [&](TObject* sender, TMouseButton b, TShiftState shift, int x, int y) {
        releases.emplace_back(x, y);
        saved(sender, b, shift, x, y);
    };
    Play({{Step::Press, 511, 256}});
    ASSERT_TRUE(Dragging);
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    QCoreApplication::processEvents();
    EXPECT_FALSE(Dragging);
    EXPECT_EQ(releases, (std::vector<std::pair<int, int>>{{-1, -1}}));
    EXPECT_EQ(counter.draws, 1);
    image->OnMouseUp = saved;
    QApplication::setActiveWindow(Window());
}

TEST_F(WindowTest, AFailureInAHandlerIsReportedAndTheLoopGoesOn)
{
    TImage* image = FrmMain->ImgDisplay;
    const TMouseEvent saved = image->OnMouseDown;
    bool ran = false;
    image->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) {
        ran = true;
        throw EMathError("Floating point division by zero");
    };
    QString shown;
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->text();
            box->accept();
        }
    });
    Play({{Step::Press, 100, 100}, {Step::Release, 100, 100}});
    image->OnMouseDown = saved;
    EXPECT_TRUE(ran);
    EXPECT_EQ(shown.toStdString(), "Floating point division by zero");
    Play({{Step::Press, 511, 256}, {Step::Release, 511, 256}});
    EXPECT_EQ(std::string(FrmMain->Caption), "Tidenhub: 917 mm");
}

} // namespace
