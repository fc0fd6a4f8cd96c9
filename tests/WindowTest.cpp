// The real window driven through Qt's event delivery, on the offscreen
// platform: mouse events go to the QWindow, as a window system would send
// them, never to the handlers directly.
#include "forms/Graphics.h"
#include "window/FrmMain.h"
#include "scene/Scene.h"
#include "qt/Access.h"
#include "Replay.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <numbers>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using equitide::forms::ImageOf;
using equitide::forms::WidgetOf;

using equitide::PointerAngle;
using equitide::StartSunAngle;

constexpr double Pi = std::numbers::pi;

// Counts the scenes drawn: each begins by clearing the picture.
class DrawCounter : public TCanvasObserver {
public:
    // The comparison yields a bool that adds 0 or 1, so operations other than the clearing
    // rectangle leave the count as it is.
    void Operation(std::string_view line) override { draws += line.starts_with("Rectangle("); }
    int draws = 0;
};

QWidget* Window() { return WidgetOf(*FrmMain); }
// windowHandle() is null until the widget has a native window, so the form must have been created
// and its native window made before mouse events can be sent.
QWindow* Handle() { return Window()->windowHandle(); }
TBitmap* Bitmap() { return FrmMain->ImgDisplay->Picture->Bitmap; }
// A picture pixel in window coordinates: the picture sits inside the panel's 2-pixel bevel.
QPoint At(int x, int y) { return {x + 2, y + 2}; }

void ResizePicture(int width, int height)
{
    // The bevel takes 2 pixels on each side, so a 512 x 512 picture needs a 516 x 516 window.
    // Processing events here lets the panel's resize handler run before the caller looks at the
    // picture or sends the next event.
    Window()->resize(width + 4, height + 4);
    QCoreApplication::processEvents();
}

Qt::MouseButton QtButton(TMouseButton b)
{
    return b == mbLeft ? Qt::LeftButton : b == mbRight ? Qt::RightButton : Qt::MiddleButton;
}

// One scripted event. For Resize, x and y are the new width and height of the picture rather than
// a position; Move uses neither button nor keys.
struct Step {
    enum Kind { Press, Release, Move, DoubleClick, Resize } kind;
    int x, y;
    TMouseButton button = mbLeft;
    Qt::KeyboardModifiers keys = Qt::NoModifier;
};

// The tests share one main window and the globals SunAngle and Dragging, so the fixture brings
// these back to a known state. GoogleTest builds a new fixture object for each test, which starts
// the counter at 0.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The resize comes first because it may redraw: the observer is attached only at the end,
        // so this drawing is not counted among the test's own.
        ResizePicture(512, 512);
        SunAngle = StartSunAngle;
        Dragging = false;
        Bitmap()->Canvas->SetObserver(&counter);
    }
    void TearDown() override
    {
        // The counter is a member and dies with the fixture while the canvas lives on with the
        // window, so the observer must be detached here. Done before the releases below, it also
        // keeps their effects out of the count.
        Bitmap()->Canvas->SetObserver(nullptr);
        // Leaves no button held for the next test.
        for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton})
            if (QGuiApplication::mouseButtons() & b)
                QTest::mouseRelease(Handle(), b, {}, At(10, 10));
    }

    void Play(const std::vector<Step>& steps)
    {
        // The mouse calls go to the window one after the other, and a DoubleClick step stands for
        // two presses and two releases. What is still queued after the last step is delivered
        // before Play returns, so callers can check the outcome at once.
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
    // 174 mm is also the range the tide tests expect for the Sun at Pi / 2.
    EXPECT_EQ(std::string(FrmMain->Caption), "Tidenhub: 174 mm");
    EXPECT_EQ(int(FrmMain->ImgDisplay->Width), 512);
    EXPECT_EQ(int(FrmMain->ImgDisplay->Height), 512);
}

// One sequence of events from a fresh 512 x 512 picture, the Sun straight up
// and no drag, and what it must leave behind.
struct SequenceCase {
    std::string name;
    std::vector<Step> steps;
    std::optional<double> angle; // expected SunAngle, unchanged when empty
    bool dragging;
    int draws;
};

// GoogleTest finds this overload through the argument's namespace and prints the name in failure
// messages instead of the object's bytes, so it must stay in the same namespace as the type.
void PrintTo(const SequenceCase& c, std::ostream* out) { *out << c.name; }

// The case's name as a test name: letters and digits, words joined by '_'.
std::string TestName(const char* name)
{
    // For example "press, then move" becomes press_then_move: the comma and the space after it
    // give one '_', because a second is not added after the first. Marks at the start add nothing
    // and one left at the end is removed. Names that differ only in such marks come out alike,
    // which GoogleTest does not accept within a suite.
    std::string out;
    for (const char* p = name; *p != '\0'; ++p) {
        // isalnum is undefined for negative values other than EOF, which a plain char can hold for
        // bytes outside ASCII; hence the cast.
        if (std::isalnum(static_cast<unsigned char>(*p)))
            out += *p;
        else if (!out.empty() && out.back() != '_')
            out += '_';
    }
    while (!out.empty() && out.back() == '_')
        out.pop_back();
    return out;
}

class EventSequences : public WindowTest, public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(EventSequences, Play)
{
    const SequenceCase& c = GetParam();
    const double before = SunAngle;
    Play(c.steps);
    EXPECT_DOUBLE_EQ(SunAngle, c.angle.value_or(before));
    EXPECT_EQ(Dragging, c.dragging);
    EXPECT_EQ(counter.draws, c.draws);
}

// The sequences that the page's browser tests play too, from one table.
std::vector<SequenceCase> ReadSequences()
{
    // GoogleTest calls this while it registers the parameterised tests, inside InitGoogleTest. The
    // main in tests/QtMain.cpp does that before it initialises the application, so only Qt classes
    // that work without an application object may be used here.
    QFile file(QStringLiteral(EQUITIDE_MOUSE_SEQUENCES));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + file.fileName().toStdString());
    QJsonParseError error{};
    const QJsonDocument table = QJsonDocument::fromJson(file.readAll(), &error);
    // fromJson returns a null document when the text does not parse, and the reason is then in
    // error.
    if (table.isNull())
        throw std::runtime_error(file.fileName().toStdString() + ": " + error.errorString().toStdString());
    // A name other than "right" or "middle" means the left button. That covers short steps too:
    // reading past the end of a const QJsonArray gives an undefined value, so ["press", 10, 20] is
    // a left press without modifier keys.
    const auto buttonOf = [](const QJsonValue& name) {
        return name == QLatin1String("right") ? mbRight : name == QLatin1String("middle") ? mbMiddle : mbLeft;
    };
    std::vector<SequenceCase> cases;
    for (const QJsonValue& entry : table[QLatin1String("sequences")].toArray()) {
        SequenceCase c;
        c.name = entry[QLatin1String("name")].toString().toStdString();
        for (const QJsonValue& value : entry[QLatin1String("steps")].toArray()) {
            const QJsonArray step = value.toArray();
            const QString kind = step[0].toString();
            // A step is kind, x, y, button, keys. A kind that is not listed here is played as a
            // move.
            Step s{kind == QLatin1String("press")         ? Step::Press
                   : kind == QLatin1String("release")     ? Step::Release
                   : kind == QLatin1String("doubleClick") ? Step::DoubleClick
                   : kind == QLatin1String("resize")      ? Step::Resize
                                                          : Step::Move,
                   step[1].toInt(), step[2].toInt(), buttonOf(step[3])};
            for (const QJsonValue& key : step[4].toArray())
                s.keys |= key == QLatin1String("Shift") ? Qt::ShiftModifier
                          : key == QLatin1String("Control") ? Qt::ControlModifier
                                                            : Qt::AltModifier;
            c.steps.push_back(s);
        }
        const QJsonValue sun = entry[QLatin1String("sun")];
        // "sun" comes in three forms. An object with a pixel expects the angle of that pixel in a
        // 512 x 512 picture, an object without one names an angle from the list below, with 0 for
        // other names, and a value that is no object leaves c.angle empty, so the Sun must not
        // have moved.
        if (sun.isObject() && sun[QLatin1String("pixel")].isArray()) {
            const QJsonArray pixel = sun[QLatin1String("pixel")].toArray();
            c.angle = PointerAngle(pixel[0].toInt(), pixel[1].toInt(), 512, 512);
        } else if (sun.isObject()) {
            const QString angle = sun[QLatin1String("angle")].toString();
            c.angle = angle == QLatin1String("pi")      ? Pi
                      : angle == QLatin1String("pi/2")  ? Pi / 2
                      : angle == QLatin1String("-pi/2") ? -Pi / 2
                      : angle == QLatin1String("3pi/4") ? 3 * Pi / 4
                                                        : 0.0;
        }
        c.draws = entry[QLatin1String("draws")].toInt();
        c.dragging = entry[QLatin1String("dragging")].toBool();
        cases.push_back(std::move(c));
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(WindowTest, EventSequences, ::testing::ValuesIn(ReadSequences()),
                         [](const ::testing::TestParamInfo<SequenceCase>& p) { return TestName(p.param.name.c_str()); });

struct OtherSizeCase {
    int width, height, x, y;
    double angle;
};

void PrintTo(const OtherSizeCase& c, std::ostream* out) { *out << c.width << "x" << c.height << " at (" << c.x << ", " << c.y << ")"; }

class PressesOnPicturesOfOtherSizes : public WindowTest, public ::testing::WithParamInterface<OtherSizeCase> {};

TEST_P(PressesOnPicturesOfOtherSizes, Press)
{
    const OtherSizeCase& c = GetParam();
    ResizePicture(c.width, c.height);
    // The release ends the drag that the press began, so only the press decides the angle.
    Play({{Step::Press, c.x, c.y}, {Step::Release, c.x, c.y}});
    EXPECT_DOUBLE_EQ(SunAngle, c.angle);
}

// The picture's centre is not rounded to whole pixels: for 511 x 511 it is (255.5, 255.5), so a
// press at (255, 255) lies half a pixel left and half a pixel up, which is 3 Pi / 4. In 600 x 400
// the pixel (599, 0) lies 299 right and 200 up.
INSTANTIATE_TEST_SUITE_P(WindowTest, PressesOnPicturesOfOtherSizes,
                         ::testing::Values(OtherSizeCase{511, 511, 255, 255, 3 * Pi / 4},
                                           OtherSizeCase{600, 400, 300, 0, Pi / 2},
                                           OtherSizeCase{600, 400, 599, 0, std::atan2(200.0, 299.0)}),
                         [](const ::testing::TestParamInfo<OtherSizeCase>& p) {
                             const OtherSizeCase& c = p.param;
                             return std::to_string(c.width) + "x" + std::to_string(c.height) + "_at_" + std::to_string(c.x)
                                    + "_" + std::to_string(c.y);
                         });

// Wraps the handlers bound to the picture and the panel, noting every call in
// order before passing it on; the bindings are put back at the end.
class HandlerLog {
public:
    // The saved handlers are copied in the initialiser list, before the body replaces the
    // bindings, so the wrappers call the originals and not themselves. They do so without a check,
    // which takes all five handlers as bound.
    HandlerLog()
        : image_(*FrmMain->ImgDisplay), panel_(*FrmMain->PnlDisplay), down_(image_.OnMouseDown), up_(image_.OnMouseUp),
          move_(image_.OnMouseMove), dblClick_(image_.OnDblClick), resize_(panel_.OnResize)
    {
        image_.OnMouseDown = [this](TObject* sender, TMouseButton b, TShiftState shift, int x, int y) {
            Note("MouseDown", b, shift, x, y);
            down_(sender, b, shift, x, y);
        };
        image_.OnMouseUp = [this](TObject* sender, TMouseButton b, TShiftState shift, int x, int y) {
            Note("MouseUp", b, shift, x, y);
            up_(sender, b, shift, x, y);
        };
        image_.OnMouseMove = [this](TObject* sender, TShiftState shift, int x, int y) {
            calls.push_back("MouseMove at " + At(x, y));
            move_(sender, shift, x, y);
        };
        image_.OnDblClick = [this](TObject* sender) {
            calls.emplace_back("DblClick");
            dblClick_(sender);
        };
        panel_.OnResize = [this](TObject* sender) {
            calls.emplace_back("Resize");
            resize_(sender);
        };
    }
    ~HandlerLog()
    {
        // The wrappers hold a pointer to this object, so none may stay bound after it is gone.
        image_.OnMouseDown = down_;
        image_.OnMouseUp = up_;
        image_.OnMouseMove = move_;
        image_.OnDblClick = dblClick_;
        panel_.OnResize = resize_;
    }
    // A copy would put the bindings back a second time, and the wrappers would still write to the
    // first object's log.
    HandlerLog(const HandlerLog&) = delete;
    HandlerLog& operator=(const HandlerLog&) = delete;

    std::vector<std::string> calls;

private:
    static std::string At(int x, int y)
    {
        std::ostringstream text;
        text << '(' << x << ", " << y << ')';
        return text.str();
    }
    void Note(const char* what, TMouseButton b, TShiftState shift, int x, int y)
    {
        const char* button = b == mbLeft ? " left" : b == mbRight ? " right" : " middle";
        calls.push_back(std::string(what) + button + (shift.Contains(ssDouble) ? " double" : "") + " at " + At(x, y));
    }

    // The two references must stay declared before the handlers: members are initialised in the
    // order of declaration, and the handlers are read through these references.
    TImage& image_;
    TPanel& panel_;
    const TMouseEvent down_, up_;
    const TMouseMoveEvent move_;
    const TNotifyEvent dblClick_, resize_;
};

struct DoubleClickCase {
    const char* name;
    TMouseButton button;
    std::vector<std::string> calls;
};

void PrintTo(const DoubleClickCase& c, std::ostream* out) { *out << c.name; }

class DoubleClickOrder : public WindowTest, public ::testing::WithParamInterface<DoubleClickCase> {};

TEST_P(DoubleClickOrder, HandlerCalls)
{
    const DoubleClickCase& c = GetParam();
    Play({{Step::Move, 511, 256}}); // the pointer is there before the clicks
    // Created only after the move, so the log starts with the first press.
    HandlerLog log;
    Play({{Step::DoubleClick, 511, 256, c.button}});
    EXPECT_EQ(log.calls, c.calls);
    EXPECT_FALSE(Dragging);
}

// DblClick comes for the left button only, and between the first MouseUp and the second MouseDown.
// For all three buttons the second press carries ssDouble, which the log shows as "double".
INSTANTIATE_TEST_SUITE_P(
    WindowTest, DoubleClickOrder,
    ::testing::Values(
        DoubleClickCase{"left",
                        mbLeft,
                        {"MouseDown left at (511, 256)", "MouseUp left at (511, 256)", "DblClick",
                         "MouseDown left double at (511, 256)", "MouseUp left at (511, 256)"}},
        DoubleClickCase{"right",
                        mbRight,
                        {"MouseDown right at (511, 256)", "MouseUp right at (511, 256)",
                         "MouseDown right double at (511, 256)", "MouseUp right at (511, 256)"}},
        DoubleClickCase{"middle",
                        mbMiddle,
                        {"MouseDown middle at (511, 256)", "MouseUp middle at (511, 256)",
                         "MouseDown middle double at (511, 256)", "MouseUp middle at (511, 256)"}}),
    [](const ::testing::TestParamInfo<DoubleClickCase>& p) { return std::string(p.param.name); });

// What every redraw saw: the bitmap it drew into and the picture.
class DrawSizes : public TCanvasObserver {
public:
    void Operation(std::string_view line) override
    {
        if (!line.starts_with("Rectangle("))
            return;
        // The sizes are taken when the picture is cleared, at the start of a redraw, so a redraw
        // at a passing size is recorded even if a later one corrects it.
        draws.push_back({QSize(Bitmap()->Width, Bitmap()->Height),
                         QSize(FrmMain->ImgDisplay->Width, FrmMain->ImgDisplay->Height)});
    }
    struct Draw {
        QSize bitmap, picture;
    };
    std::vector<Draw> draws;
};

std::string Text(QSize s) { return std::to_string(s.width()) + "x" + std::to_string(s.height()); }

TEST_F(WindowTest, EveryRedrawDuringAResizeIsAtTheSizeThePictureEndsWith)
{
    enum Kind { Client, Panel, Minimise, Restore };
    struct Change {
        const char* name;
        Kind kind;
        QRect area; // the window's client area, or the panel's own geometry
        QSize picture; // the picture's size after the change
        // True demands at least one redraw. False demands nothing, so a redraw is then allowed but
        // must still have the right size.
        bool redraws;  // whether the panel must report it
    };
    // The entries build on each other, so their order matters. The picture is the area less 4
    // pixels each way, and keeps its last size when either side would fall below 1: a width of 5
    // gives 5 - 4 = 1 and is taken, while a width of 4 gives 0 and leaves the 512 x 512 of the
    // entry before.
    const Change series[]{
        {"grow", Client, {0, 0, 804, 604}, {800, 600}, true},
        {"shrink", Client, {0, 0, 304, 204}, {300, 200}, true},
        {"grow in width only", Client, {0, 0, 604, 204}, {600, 200}, true},
        {"1 pixel", Client, {0, 0, 1, 1}, {600, 200}, true},
        {"grow from 1 pixel", Client, {0, 0, 516, 516}, {512, 512}, true},
        {"4 pixels wide", Client, {0, 0, 4, 300}, {512, 512}, true},
        {"5 pixels wide", Client, {0, 0, 5, 300}, {1, 296}, true},
        {"4 pixels high", Client, {0, 0, 300, 4}, {1, 296}, true},
        {"2 x 3 pixels", Client, {0, 0, 2, 3}, {1, 296}, true},
        {"back from a tiny area", Client, {0, 0, 404, 304}, {400, 300}, true},
        {"empty", Client, {0, 0, 0, 0}, {400, 300}, false},
        {"back from an empty area", Client, {0, 0, 516, 516}, {512, 512}, true},
        // Moved and resized at once, the panel gets the move event first.
        {"the panel moved and resized", Panel, {3, 5, 304, 204}, {300, 200}, true},
        {"the panel laid out again", Client, {0, 0, 520, 520}, {516, 516}, true},
        {"minimise", Minimise, {}, {516, 516}, false},
        {"restore", Restore, {}, {516, 516}, false},
    };
    DrawSizes sizes;
    Bitmap()->Canvas->SetObserver(&sizes);
    for (const Change& change : series) {
        SCOPED_TRACE(change.name);
        // Forgets the redraws of the change before, so the checks below see only this one's.
        sizes.draws.clear();
        switch (change.kind) {
        case Client: Window()->resize(change.area.size()); break;
        case Panel: WidgetOf(*FrmMain->PnlDisplay)->setGeometry(change.area); break;
        case Minimise: Window()->showMinimized(); break;
        case Restore: Window()->showNormal(); break;
        }
        QCoreApplication::processEvents();
        const QSize picture(FrmMain->ImgDisplay->Width, FrmMain->ImgDisplay->Height);
        EXPECT_EQ(Text(picture), Text(change.picture));
        if (change.redraws) {
            EXPECT_FALSE(sizes.draws.empty());
        }
        // Goes through all redraws of the change and not just the last, since an earlier one at
        // another size would show as a flicker.
        for (const DrawSizes::Draw& draw : sizes.draws) {
            EXPECT_EQ(Text(draw.picture), Text(picture)) << "a redraw at a size the picture does not keep";
            EXPECT_EQ(Text(draw.bitmap), Text(draw.picture)) << "the bitmap is not the picture's size";
        }
    }
    // sizes is a local variable and is destroyed before TearDown runs, so the canvas must not keep
    // pointing at it.
    Bitmap()->Canvas->SetObserver(&counter);
}

TEST(PointerAngle, FormulaCases)
{
    struct Case {
        int x, y, w, h;
        double angle;
    };
    // The angle is that of the pointer seen from the centre, with y counted upwards. For (511, 0)
    // in 512 x 512 that is 255 right and 256 up, atan2(256, 255) = 0.78735511; for (600, 0) in 600
    // x 400 it is atan2(200, 300) = 0.58800260. Points outside the picture are valid, as (-1000,
    // 256) shows.
    const Case cases[]{{512, 256, 512, 512, 0},         {256, 0, 512, 512, Pi / 2},      {0, 256, 512, 512, Pi},
                       {256, 512, 512, 512, -Pi / 2},   {0, 0, 512, 512, 3 * Pi / 4},    {511, 0, 512, 512, 0.78735511},
                       {256, 256, 512, 512, 0},         {255, 255, 511, 511, 3 * Pi / 4}, {600, 0, 600, 400, 0.58800260},
                       {300, 0, 600, 400, Pi / 2},      {-1000, 256, 512, 512, Pi}};
    for (const Case& c : cases)
        EXPECT_NEAR(PointerAngle(c.x, c.y, c.w, c.h), c.angle, 5e-9) << c.x << "," << c.y;
    // Level with the centre on its left side, atan2 takes the sign of its result from the sign of
    // the zero: +0 gives Pi and -0 gives -Pi. The order of the subtraction therefore matters here.
    EXPECT_EQ(PointerAngle(0, 256, 512, 512), Pi); // +pi, not -pi
    EXPECT_EQ(PointerAngle(256, 256, 512, 512), 0.0);
}

TEST_F(WindowTest, ResizeSizesTheBitmapAndRedraws)
{
    // The corner lies 256 left and 256 up of the centre, which puts the Sun at 3 Pi / 4. The
    // resize must keep that angle and not work it out again for the new size.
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
    // 3 pixels less the 4 of the bevel leave nothing for a picture. The panel follows the window
    // down to 3, while picture and bitmap keep the 300 x 200 set above.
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
    QWidget* panel = WidgetOf(*FrmMain->PnlDisplay);
    QWidget sibling(Window()); // the stacking order needs two to change
    counter.draws = 0;
    panel->raise();
    // The counts for raising and hiding are exact and taken without processing events, as both
    // reach the panel during the call. Showing may bring further events from the queue, so there
    // only a lower bound is checked.
    EXPECT_EQ(counter.draws, 1) << "stacking order";
    panel->hide();
    EXPECT_EQ(counter.draws, 2) << "hidden";
    panel->show();
    QCoreApplication::processEvents();
    EXPECT_GE(counter.draws, 3) << "shown";
}

// Minimising the window hides its controls and restoring shows them again,
// closing hides them for good: none of it changes the panel, so no handler
// runs and the restored window shows the picture it had.
TEST_F(WindowTest, MinimiseRestoreAndCloseDoNotRedraw)
{
    // Counts the hide and show events the panel's widget gets.
    struct Visibility : QObject {
        // Counts in an event filter, and returns false so that the panel still receives the
        // events.
        int hidden = 0, shown = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            hidden += e->type() == QEvent::Hide;
            shown += e->type() == QEvent::Show;
            return false;
        }
    } visibility;
    WidgetOf(*FrmMain->PnlDisplay)->installEventFilter(&visibility);
    // copy() makes a deep copy, so later drawing into the bitmap cannot change the image it is
    // compared with.
    const QImage before = ImageOf(*Bitmap()).copy();
    HandlerLog log;
    Window()->showMinimized();
    QCoreApplication::processEvents();
    Window()->showNormal();
    QCoreApplication::processEvents();
    EXPECT_TRUE(WidgetOf(*FrmMain->PnlDisplay)->isVisible());
    EXPECT_TRUE(ImageOf(*Bitmap()) == before);
    Window()->close();
    QCoreApplication::processEvents();
    WidgetOf(*FrmMain->PnlDisplay)->removeEventFilter(&visibility);
    // One hide for minimising and one for closing, and one show for restoring. Without these the
    // empty log below would prove little, since it would also be empty if the panel had not been
    // hidden at all.
    EXPECT_GE(visibility.hidden, 2);
    EXPECT_GE(visibility.shown, 1);
    EXPECT_EQ(log.calls, std::vector<std::string>{});
    EXPECT_EQ(counter.draws, 0);
}

TEST_F(WindowTest, LostCaptureDeliversARelease)
{
    QApplication::setActiveWindow(Window());
    QCoreApplication::processEvents();
    // The window must be active first: otherwise activating the other one takes nothing away from
    // it, and the drag would go on.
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
    // Exactly one release arrives, at (-1, -1), a position outside the picture, instead of at the
    // place where the pointer was.
    EXPECT_EQ(releases, (std::vector<std::pair<int, int>>{{-1, -1}}));
    // The one draw is that of the press; the release ends the drag without moving the Sun.
    EXPECT_EQ(counter.draws, 1);
    // The wrapper refers to local variables, so it must not stay bound after the test.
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
    // Queued before Play because the modal box keeps Play from going on until it is closed. The
    // timer fires in the box's own event loop, reads the text and accepts the box, which lets the
    // press return.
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
    // With the real handler back, a press level with the centre on its right puts the Sun at 0,
    // where the range is 917 mm. The caption thus shows that events are still handled after the
    // failure.
    Play({{Step::Press, 511, 256}, {Step::Release, 511, 256}});
    EXPECT_EQ(std::string(FrmMain->Caption), "Tidenhub: 917 mm");
}

// Random presses, drags of small steps and large jumps, releases,
// double-clicks and resizes (growing, shrinking, down to pictures of 1 to 4
// pixels), each followed by the repaint Qt delivers: after every step the
// bitmap, and what the window's backing store shows of the picture, equal
// the last redraw's operations drawn whole on a fresh bitmap.
TEST_F(WindowTest, EveryStepShowsWhatAFreshRedrawDraws)
{
    // Shown here because the window is shared and may be hidden, for instance closed by another
    // test, and grabbing needs it exposed.
    Window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Handle()));
    RedrawTrace trace;
    Bitmap()->Canvas->SetObserver(&trace);
    // Makes sure the trace holds a redraw before the first comparison: the random steps may begin
    // with a move without a held button.
    Play({{Step::Press, 300, 40}, {Step::Release, 300, 40}});
    // A fixed seed and a plain remainder instead of a standard distribution: mt19937 gives the
    // same numbers with every library, distributions need not, so a failing step number can be
    // found again.
    std::mt19937 random(1219);
    const auto below = [&](int n) { return int(random() % unsigned(n)); };
    int x = 300, y = 40, width = 512, height = 512;
    const Qt::MouseButton buttons[]{Qt::LeftButton, Qt::LeftButton, Qt::RightButton, Qt::MiddleButton};
    // The button now pressed, if there is one. It is released before another press or a
    // double-click, so at most one is held at a time.
    Qt::MouseButton held = Qt::NoButton;
    for (int step = 0; step < 300; ++step) {
        const int kind = below(100);
        std::string what;
        if (kind < 50) { // a move: mostly a hand's small step, sometimes a jump, sometimes outside
            if (below(10) == 0) {
                // From 20 pixels before the picture to 19 past its last one; the small steps below
                // change x and y by -3 to 3.
                x = below(width + 40) - 20;
                y = below(height + 40) - 20;
            } else {
                x += below(7) - 3;
                y += below(7) - 3;
            }
            QTest::mouseMove(Handle(), At(x, y));
            what = "move";
        } else if (kind < 62) {
            if (held != Qt::NoButton)
                QTest::mouseRelease(Handle(), held, {}, At(x, y));
            held = buttons[below(4)];
            x = below(width);
            y = below(height);
            QTest::mousePress(Handle(), held, {}, At(x, y));
            what = "press";
        } else if (kind < 74) {
            if (held != Qt::NoButton)
                QTest::mouseRelease(Handle(), held, {}, At(x, y));
            held = Qt::NoButton;
            what = "release";
        } else if (kind < 84) {
            if (held != Qt::NoButton)
                QTest::mouseRelease(Handle(), held, {}, At(x, y));
            held = Qt::NoButton;
            x = below(width);
            y = below(height);
            QTest::mouseDClick(Handle(), buttons[below(4)], {}, At(x, y));
            what = "double-click";
        } else {
            // One resize in four goes to a side length of 1 or 2 pixels. The others change each
            // side by up to 150 and keep it within 16 to 900, so the picture grows again after a
            // tiny one. x and y stay as they are and may then lie outside a shrunken picture.
            if (below(4) == 0) {
                width = 1 + below(2);
                height = 1 + below(2);
            } else {
                width = std::clamp(width + below(301) - 150, 16, 900);
                height = std::clamp(height + below(301) - 150, 16, 900);
            }
            ResizePicture(width, height);
            what = "resize";
        }
        QCoreApplication::processEvents();
        // Delivers the posted repaint now, so that the backing store holds the latest picture when
        // it is grabbed below.
        QCoreApplication::sendPostedEvents(Window(), QEvent::UpdateRequest);

        const TBitmap& bitmap = *Bitmap();
        const int w = bitmap.Width, h = bitmap.Height;
        TBitmap fresh;
        fresh.Width = w;
        fresh.Height = h;
        Replay(trace.lines, fresh);
        const QImage shown = Handle()->screen()->grabWindow(Handle()->winId(), 2, 2, w, h).toImage();
        // Only the part on the screen can be compared: it ends where the bitmap, the picture or
        // the window ends, whichever comes first. The 2 is the bevel on the left, or at the top
        // for the height.
        const int shownWidth = std::min({w, int(FrmMain->ImgDisplay->Width), Window()->width() - 2});
        const int shownHeight = std::min({h, int(FrmMain->ImgDisplay->Height), Window()->height() - 2});
        int wrongBitmap = 0, wrongShown = 0;
        for (int py = 0; py < h; ++py)
            for (int px = 0; px < w; ++px) {
                const std::uint32_t want = std::as_const(fresh).Row(py)[px];
                // Wrong pixels are counted and asserted once per step, as a check for each pixel
                // could print up to 810000 failures for a picture of 900 x 900.
                wrongBitmap += bitmap.Row(py)[px] != want;
                if (px < shownWidth && py < shownHeight)
                    wrongShown += shown.pixel(px, py) != want;
            }
        ASSERT_EQ(wrongBitmap, 0) << "step " << step << ", " << what << ", " << w << " x " << h;
        ASSERT_EQ(wrongShown, 0) << "step " << step << ", " << what << ", " << w << " x " << h;
    }
    // Released while the trace is still alive, because a redraw would be reported to it. When an
    // assertion above has ended the test early, TearDown lets the button go instead.
    if (held != Qt::NoButton)
        QTest::mouseRelease(Handle(), held, {}, At(x, y));
}

} // namespace
