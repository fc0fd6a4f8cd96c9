// The real window driven through Qt's event delivery, on the offscreen
// platform: mouse events go to the QWindow, as a window system would send
// them, never to the handlers directly.
#include "forms/Graphics.h"
#include "window/FrmMain.h"
#include "scene/Scene.h"
#include "qt/Access.h"
#include "HandlerLog.h"
#include "TestName.h"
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
    void Operation(std::string_view line) override { draws += line.starts_with("Rectangle("); }
    int draws = 0;
};

QWidget* Window() { return WidgetOf(*FrmMain); }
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

// One sequence of events from a fresh 512 x 512 picture, the Sun straight up
// and no drag, and what it must leave behind.
struct SequenceCase {
    std::string name;
    std::vector<Step> steps;
    std::optional<double> angle; // expected SunAngle, unchanged when empty
    bool dragging;
    int draws;
};

void PrintTo(const SequenceCase& c, std::ostream* out) { *out << c.name; }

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

// The shared table of sequences, read strictly: an unknown step, button,
// key or angle, a field missing, mistyped or unknown is refused with the
// sequence's name, never read as some default (a misspelt key would
// otherwise expect what another key does).
class SequenceReader {
public:
    std::vector<SequenceCase> Read(const QByteArray& text)
    {
        QJsonParseError error{};
        const QJsonDocument table = QJsonDocument::fromJson(text, &error);
        if (table.isNull())
            Fail(error.errorString().toStdString());
        if (!table.isObject() || !table[QLatin1String("sequences")].isArray())
            Fail("no list of sequences");
        std::vector<SequenceCase> cases;
        int index = 0;
        for (const QJsonValue& entry : table[QLatin1String("sequences")].toArray()) {
            where_ = "sequence " + std::to_string(++index);
            cases.push_back(Sequence(entry));
            for (std::size_t i = 0; i + 1 < cases.size(); ++i)
                if (TestName(cases[i].name.c_str()) == TestName(cases.back().name.c_str()))
                    Fail("the same test name as '" + cases[i].name + "'");
        }
        if (cases.empty())
            Fail("no sequences");
        return cases;
    }

private:
    [[noreturn]] void Fail(const std::string& what) const
    {
        throw std::runtime_error((where_.empty() ? "" : where_ + ": ") + what);
    }

    static std::string Text(const QJsonValue& value)
    {
        return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1).toStdString();
    }

    int Integer(const QJsonValue& value, const std::string& what) const
    {
        const double d = value.toDouble();
        if (!value.isDouble() || d != std::trunc(d) || std::fabs(d) > 1e6)
            Fail(what + " is " + Text(value) + ", not an integer");
        return int(d);
    }

    // The value of a name that must be one of names; at says where it stands.
    template <class T>
    T OneOf(const QJsonValue& value, std::initializer_list<std::pair<const char*, T>> names, const std::string& what,
            const std::string& at = "") const
    {
        std::string known;
        for (const auto& [name, v] : names) {
            if (value == QLatin1String(name))
                return v;
            known += known.empty() ? "" : ", ";
            known += name;
        }
        Fail(at + "unknown " + what + " " + Text(value) + " (" + known + ")");
    }

    Step StepOf(const QJsonValue& value, int number) const
    {
        const std::string at = "step " + std::to_string(number) + ": ";
        const QJsonArray step = value.toArray();
        if (!value.isArray() || step.isEmpty())
            Fail(at + Text(value) + " is not a step");
        Step s{OneOf<Step::Kind>(step[0],
                                 {{"press", Step::Press}, {"release", Step::Release}, {"move", Step::Move},
                                  {"doubleClick", Step::DoubleClick}, {"resize", Step::Resize}},
                                 "kind", at),
               0, 0};
        const bool clicks = s.kind == Step::Press || s.kind == Step::Release || s.kind == Step::DoubleClick;
        if (step.size() < 3 || step.size() > (clicks ? 5 : 3))
            Fail(at + Text(value) + ": " + (clicks ? "x, y, and perhaps a button and keys" : "two numbers"));
        s.x = Integer(step[1], at + "x");
        s.y = Integer(step[2], at + "y");
        if (step.size() > 3)
            s.button = OneOf<TMouseButton>(step[3], {{"left", mbLeft}, {"right", mbRight}, {"middle", mbMiddle}},
                                           "button", at);
        if (step.size() > 4) {
            if (!step[4].isArray())
                Fail(at + "the keys " + Text(step[4]) + " are not a list");
            for (const QJsonValue& key : step[4].toArray())
                s.keys |= OneOf<Qt::KeyboardModifier>(
                    key, {{"Shift", Qt::ShiftModifier}, {"Control", Qt::ControlModifier}, {"Alt", Qt::AltModifier}},
                    "key", at);
        }
        return s;
    }

    std::optional<double> Sun(const QJsonValue& sun) const
    {
        if (sun.isNull())
            return std::nullopt;
        const QJsonObject object = sun.toObject();
        if (!sun.isObject() || object.size() != 1 ||
            !(object.contains(QLatin1String("pixel")) || object.contains(QLatin1String("angle"))))
            Fail("sun is " + Text(sun) + ": null, {\"pixel\": [x, y]} or {\"angle\": NAME}");
        if (object.contains(QLatin1String("pixel"))) {
            const QJsonArray pixel = object[QLatin1String("pixel")].toArray();
            if (pixel.size() != 2)
                Fail("the sun's pixel " + Text(object[QLatin1String("pixel")]) + " is not [x, y]");
            return PointerAngle(Integer(pixel[0], "the sun's x"), Integer(pixel[1], "the sun's y"), 512, 512);
        }
        return OneOf<double>(object[QLatin1String("angle")],
                             {{"0", 0.0}, {"pi/2", Pi / 2}, {"-pi/2", -Pi / 2}, {"3pi/4", 3 * Pi / 4}, {"pi", Pi}},
                             "sun angle");
    }

    SequenceCase Sequence(const QJsonValue& value)
    {
        const QJsonObject entry = value.toObject();
        if (!value.isObject())
            Fail(Text(value) + " is not a sequence");
        if (!entry[QLatin1String("name")].isString() || entry[QLatin1String("name")].toString().isEmpty())
            Fail("no name");
        SequenceCase c;
        c.name = entry[QLatin1String("name")].toString().toStdString();
        where_ = "sequence '" + c.name + "'";
        for (const char* field : {"steps", "sun", "draws", "dragging"})
            if (!entry.contains(QLatin1String(field)))
                Fail(std::string("no field \"") + field + "\"");
        for (const QString& field : entry.keys())
            if (!QStringList{"name", "steps", "sun", "draws", "dragging"}.contains(field))
                Fail("unknown field \"" + field.toStdString() + "\"");
        const QJsonValue steps = entry[QLatin1String("steps")];
        if (!steps.isArray() || steps.toArray().isEmpty())
            Fail("the steps are not a list of steps");
        int number = 0;
        for (const QJsonValue& step : steps.toArray())
            c.steps.push_back(StepOf(step, ++number));
        c.angle = Sun(entry[QLatin1String("sun")]);
        c.draws = Integer(entry[QLatin1String("draws")], "draws");
        if (!entry[QLatin1String("dragging")].isBool())
            Fail("dragging is " + Text(entry[QLatin1String("dragging")]) + ", not true or false");
        c.dragging = entry[QLatin1String("dragging")].toBool();
        return c;
    }

    std::string where_;
};

// The sequences that the page's browser tests play too, from one table; what
// was wrong with it, if anything.
struct SequenceTable {
    std::vector<SequenceCase> cases;
    std::string error;
};

const SequenceTable& Sequences()
{
    static const SequenceTable table = [] {
        SequenceTable t;
        QFile file(QStringLiteral(EQUITIDE_MOUSE_SEQUENCES));
        try {
            if (!file.open(QIODevice::ReadOnly))
                throw std::runtime_error("cannot be read");
            t.cases = SequenceReader().Read(file.readAll());
        } catch (const std::runtime_error& e) {
            t.error = file.fileName().toStdString() + ": " + e.what();
        }
        return t;
    }();
    return table;
}

TEST(MouseSequences, TheTableReads)
{
    EXPECT_EQ(Sequences().error, "");
}

INSTANTIATE_TEST_SUITE_P(WindowTest, EventSequences, ::testing::ValuesIn(Sequences().cases),
                         [](const ::testing::TestParamInfo<SequenceCase>& p) { return TestName(p.param.name.c_str()); });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(EventSequences); // a table that does not read fails above

// Each kind of mistake in the table, and what it is refused with.
TEST(MouseSequences, AMistakeIsRefusedWithTheSequencesName)
{
    struct Case {
        const char* name;
        const char* sequences;
        const char* error;
    };
    const Case cases[]{
        {"a misspelt key",
         R"({"name": "s", "steps": [["press", 1, 2, "left", ["Shfit"]]], "sun": null, "draws": 1, "dragging": true})",
         "sequence 's': step 1: unknown key \"Shfit\" (Shift, Control, Alt)"},
        {"a misspelt step",
         R"({"name": "s", "steps": [["move", 1, 2], ["mvoe", 1, 2]], "sun": null, "draws": 0, "dragging": false})",
         "sequence 's': step 2: unknown kind \"mvoe\" (press, release, move, doubleClick, resize)"},
        {"a misspelt button",
         R"({"name": "s", "steps": [["press", 1, 2, "rigth"]], "sun": null, "draws": 1, "dragging": true})",
         "sequence 's': step 1: unknown button \"rigth\" (left, right, middle)"},
        {"a button on a move",
         R"({"name": "s", "steps": [["move", 1, 2, "left"]], "sun": null, "draws": 0, "dragging": false})",
         "sequence 's': step 1: [\"move\",1,2,\"left\"]: two numbers"},
        {"a coordinate that is no integer",
         R"({"name": "s", "steps": [["press", 1.5, 2]], "sun": null, "draws": 1, "dragging": true})",
         "sequence 's': step 1: x is 1.5, not an integer"},
        {"an unknown sun angle",
         R"({"name": "s", "steps": [["press", 1, 2]], "sun": {"angle": "pi/3"}, "draws": 1, "dragging": true})",
         "sequence 's': unknown sun angle \"pi/3\" (0, pi/2, -pi/2, 3pi/4, pi)"},
        {"a sun with neither", R"({"name": "s", "steps": [["press", 1, 2]], "sun": {}, "draws": 1, "dragging": true})",
         "sequence 's': sun is {}: null, {\"pixel\": [x, y]} or {\"angle\": NAME}"},
        {"a misspelt sun",
         R"({"name": "s", "steps": [["press", 1, 2]], "sun": {"angel": "pi"}, "draws": 1, "dragging": true})",
         "sequence 's': sun is {\"angel\":\"pi\"}: null, {\"pixel\": [x, y]} or {\"angle\": NAME}"},
        {"no draws", R"({"name": "s", "steps": [["press", 1, 2]], "sun": null, "dragging": true})",
         "sequence 's': no field \"draws\""},
        {"no sun", R"({"name": "s", "steps": [["press", 1, 2]], "draws": 1, "dragging": true})",
         "sequence 's': no field \"sun\""},
        {"a misspelt field",
         R"({"name": "s", "steps": [["press", 1, 2]], "sun": null, "draws": 1, "dragging": true, "dragign": true})",
         "sequence 's': unknown field \"dragign\""},
        {"dragging as text", R"({"name": "s", "steps": [["press", 1, 2]], "sun": null, "draws": 1, "dragging": "yes"})",
         "sequence 's': dragging is \"yes\", not true or false"},
        {"no name", R"({"steps": [["press", 1, 2]], "sun": null, "draws": 1, "dragging": true})", "sequence 1: no name"},
        {"no steps", R"({"name": "s", "steps": [], "sun": null, "draws": 0, "dragging": false})",
         "sequence 's': the steps are not a list of steps"},
        {"two names of one test",
         R"({"name": "s t", "steps": [["move", 1, 2]], "sun": null, "draws": 0, "dragging": false},
            {"name": "s-t", "steps": [["move", 1, 2]], "sun": null, "draws": 0, "dragging": false})",
         "sequence 's-t': the same test name as 's t'"},
    };
    for (const Case& c : cases) {
        const std::string text = std::string(R"({"sequences": [)") + c.sequences + "]}";
        std::string error;
        try {
            SequenceReader().Read(QByteArray::fromStdString(text));
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.error) << c.name;
    }
}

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
    Play({{Step::Press, c.x, c.y}, {Step::Release, c.x, c.y}});
    EXPECT_DOUBLE_EQ(SunAngle, c.angle);
}

INSTANTIATE_TEST_SUITE_P(WindowTest, PressesOnPicturesOfOtherSizes,
                         ::testing::Values(OtherSizeCase{511, 511, 255, 255, 3 * Pi / 4},
                                           OtherSizeCase{600, 400, 300, 0, Pi / 2},
                                           OtherSizeCase{600, 400, 599, 0, std::atan2(200.0, 299.0)}),
                         [](const ::testing::TestParamInfo<OtherSizeCase>& p) {
                             const OtherSizeCase& c = p.param;
                             return std::to_string(c.width) + "x" + std::to_string(c.height) + "_at_" + std::to_string(c.x)
                                    + "_" + std::to_string(c.y);
                         });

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
    HandlerLog log;
    Play({{Step::DoubleClick, 511, 256, c.button}});
    EXPECT_EQ(log.calls, c.calls);
    EXPECT_FALSE(Dragging);
}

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
        bool redraws;  // whether the panel must report it
    };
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
        for (const DrawSizes::Draw& draw : sizes.draws) {
            EXPECT_EQ(Text(draw.picture), Text(picture)) << "a redraw at a size the picture does not keep";
            EXPECT_EQ(Text(draw.bitmap), Text(draw.picture)) << "the bitmap is not the picture's size";
        }
    }
    Bitmap()->Canvas->SetObserver(&counter);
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
    QWidget* panel = WidgetOf(*FrmMain->PnlDisplay);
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

// Minimising the window hides its controls and restoring shows them again,
// closing hides them for good: none of it changes the panel, so no handler
// runs and the restored window shows the picture it had.
TEST_F(WindowTest, MinimiseRestoreAndCloseDoNotRedraw)
{
    // Counts the hide and show events the panel's widget gets.
    struct Visibility : QObject {
        int hidden = 0, shown = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            hidden += e->type() == QEvent::Hide;
            shown += e->type() == QEvent::Show;
            return false;
        }
    } visibility;
    WidgetOf(*FrmMain->PnlDisplay)->installEventFilter(&visibility);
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
    EXPECT_GE(visibility.hidden, 2);
    EXPECT_GE(visibility.shown, 1);
    EXPECT_EQ(log.calls, std::vector<std::string>{});
    EXPECT_EQ(counter.draws, 0);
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

// Random presses, drags of small steps and large jumps, releases,
// double-clicks and resizes (growing, shrinking, down to pictures of 1 to 4
// pixels), each followed by the repaint Qt delivers: after every step the
// bitmap, and what the window's backing store shows of the picture, equal
// the last redraw's operations drawn whole on a fresh bitmap.
TEST_F(WindowTest, EveryStepShowsWhatAFreshRedrawDraws)
{
    Window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Handle(), 120000)); // a guard against a window that never shows
    RedrawTrace trace;
    Bitmap()->Canvas->SetObserver(&trace);
    Play({{Step::Press, 300, 40}, {Step::Release, 300, 40}});
    std::mt19937 random(1219);
    const auto below = [&](int n) { return int(random() % unsigned(n)); };
    int x = 300, y = 40, width = 512, height = 512;
    const Qt::MouseButton buttons[]{Qt::LeftButton, Qt::LeftButton, Qt::RightButton, Qt::MiddleButton};
    Qt::MouseButton held = Qt::NoButton;
    for (int step = 0; step < 300; ++step) {
        const int kind = below(100);
        std::string what;
        if (kind < 50) { // a move: mostly a hand's small step, sometimes a jump, sometimes outside
            if (below(10) == 0) {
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
        QCoreApplication::sendPostedEvents(Window(), QEvent::UpdateRequest);

        const TBitmap& bitmap = *Bitmap();
        const int w = bitmap.Width, h = bitmap.Height;
        TBitmap fresh;
        fresh.Width = w;
        fresh.Height = h;
        Replay(trace.lines, fresh);
        const QImage shown = Handle()->screen()->grabWindow(Handle()->winId(), 2, 2, w, h).toImage();
        const int shownWidth = std::min({w, int(FrmMain->ImgDisplay->Width), Window()->width() - 2});
        const int shownHeight = std::min({h, int(FrmMain->ImgDisplay->Height), Window()->height() - 2});
        int wrongBitmap = 0, wrongShown = 0;
        for (int py = 0; py < h; ++py)
            for (int px = 0; px < w; ++px) {
                const std::uint32_t want = std::as_const(fresh).Row(py)[px];
                wrongBitmap += bitmap.Row(py)[px] != want;
                if (px < shownWidth && py < shownHeight)
                    wrongShown += shown.pixel(px, py) != want;
            }
        ASSERT_EQ(wrongBitmap, 0) << "step " << step << ", " << what << ", " << w << " x " << h;
        ASSERT_EQ(wrongShown, 0) << "step " << step << ", " << what << ", " << w << " x " << h;
    }
    if (held != Qt::NoButton)
        QTest::mouseRelease(Handle(), held, {}, At(x, y));
}

} // namespace
