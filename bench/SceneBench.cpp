// The scene and the whole path of one mouse move while dragging, beside the
// floor: one fill of a bitmap of the same size; and the model right after
// Qt has painted. Qt and the window start with the first benchmark that
// needs them, so that the model's own benchmarks run in a process that has
// never painted.
#include "forms/Graphics.h"
#include "tide/RK4.h"
#include "window/FrmMain.h"
#include "scene/Scene.h"
#include "qt/Access.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <utility>

namespace {

using equitide::forms::ImageOf;
using equitide::forms::WidgetOf;

// Starts the application and shows the main window, once.
void ShowWindow()
{
    if (FrmMain != nullptr)
        return;
    equitide::StartHeadless(TApplication::THeadless::ShownOffscreen);
    FrmMain->Show();
    if (!QTest::qWaitForWindowExposed(WidgetOf(*FrmMain)))
        std::abort();
}

void ResizePicture(int width, int height)
{
    ShowWindow();
    WidgetOf(*FrmMain)->resize(width + 4, height + 4);
    QCoreApplication::processEvents();
}

// The model right after the canvas has sized and filled a bitmap and drawn a
// label, and right after Qt's own fill and text called directly. What Qt's
// raster code leaves in the vector registers stays there until something
// clears it, so one paint before the loop is what every evaluation in it
// meets, as in the window between two redraws; painting inside the loop
// would time cold caches as well.
void BM_EvaluateTideAfterCanvas(benchmark::State& state)
{
    ShowWindow();
    TBitmap bitmap;
    bitmap.Width = 512;
    bitmap.Height = 512;
    TCanvas* canvas = bitmap.Canvas;
    canvas->Rectangle(0, 0, 512, 512);
    canvas->TextOut(384, 248, " Mond ");
    SunAngle = equitide::StartSunAngle;
    TProfile profile;
    for (auto _ : state) {
        benchmark::DoNotOptimize(EvaluateTide(profile));
        benchmark::ClobberMemory();
    }
}

// Without the canvas, nothing clears up after Qt: what the model pays then.
void BM_EvaluateTideAfterQtPaint(benchmark::State& state)
{
    ShowWindow();
    QImage image(512, 512, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        painter.setPen(Qt::gray);
        painter.drawText(384, 260, QStringLiteral(" Mond "));
    }
    SunAngle = equitide::StartSunAngle;
    TProfile profile;
    for (auto _ : state) {
        benchmark::DoNotOptimize(EvaluateTide(profile));
        benchmark::ClobberMemory();
    }
}

void BM_Fill(benchmark::State& state)
{
    QImage image(int(state.range(0)), int(state.range(1)), QImage::Format_RGB32);
    unsigned colour = 0;
    for (auto _ : state) {
        image.fill(colour++ & 1 ? Qt::black : Qt::white);
        benchmark::ClobberMemory();
    }
}

// The scene drawn and painted whole, as every redraw was before the canvas
// compared redraws: the bitmap is marked as written from outside first.
void BM_DrawSceneWhole(benchmark::State& state)
{
    ResizePicture(int(state.range(0)), int(state.range(1)));
    SunAngle = equitide::StartSunAngle;
    TBitmap* bitmap = FrmMain->ImgDisplay->Picture->Bitmap;
    for (auto _ : state) {
        bitmap->Changed();
        FrmMain->DrawScene();
        benchmark::DoNotOptimize(std::as_const(*bitmap).Pixels());
        benchmark::ClobberMemory();
    }
}

// The scene drawn at Sun angles a small drag step apart, one after the
// other, and painted where it differs.
void BM_DrawSceneStep(benchmark::State& state)
{
    ResizePicture(int(state.range(0)), int(state.range(1)));
    const TBitmap* bitmap = FrmMain->ImgDisplay->Picture->Bitmap;
    bool flip = false;
    for (auto _ : state) {
        SunAngle = (flip = !flip) ? 1.5 : 1.502;
        FrmMain->DrawScene();
        benchmark::DoNotOptimize(bitmap->Pixels());
        benchmark::ClobberMemory();
    }
}

class PaintCounter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == QEvent::Paint;
        return false;
    }
    std::int64_t count = 0;
};

// A move of the pressed left button, delivered by Qt to the picture, turns
// the Sun and redraws; then the picture is repainted on the spot. With
// range(2) 0 the pointer goes up and down a column near the right edge two
// pixels a move, as a hand drags; with 1 it jumps between the right edge
// and the top, turning the Sun by 90 degrees each move.
void BM_MovePath(benchmark::State& state)
{
    const int width = int(state.range(0)), height = int(state.range(1));
    const bool jumps = state.range(2) != 0;
    ResizePicture(width, height);
    QWindow* window = WidgetOf(*FrmMain)->windowHandle();
    QWidget* picture = WidgetOf(*FrmMain->ImgDisplay);
    const QPoint right(width - 10 + 2, height / 2 + 2), top(width / 2 + 3, 12);
    SunAngle = equitide::StartSunAngle;
    QTest::mousePress(window, Qt::LeftButton, {}, right);
    QCoreApplication::sendPostedEvents(WidgetOf(*FrmMain), QEvent::UpdateRequest);
    PaintCounter paints;
    picture->installEventFilter(&paints);
    std::int64_t i = 0;
    for (auto _ : state) {
        ++i;
        const int up = int(i % 80 < 40 ? i % 40 : 40 - i % 40) * 2;
        QTest::mouseMove(window, jumps ? (i & 1 ? top : right) : right - QPoint(0, up + 1));
        // The repaint that the redraw asked for, delivered now if Qt has
        // not delivered it yet: exactly one paint per move.
        QCoreApplication::sendPostedEvents(WidgetOf(*FrmMain), QEvent::UpdateRequest);
    }
    picture->removeEventFilter(&paints);
    const bool reached = Dragging && SunAngle != equitide::StartSunAngle;
    QTest::mouseRelease(window, Qt::LeftButton, {}, right);
    if (!reached)
        state.SkipWithError("the moves did not reach the picture");
    else if (paints.count != state.iterations())
        state.SkipWithError("not one paint per move");
}

// The image control's repaint from the bitmap alone.
void BM_Repaint(benchmark::State& state)
{
    ResizePicture(int(state.range(0)), int(state.range(1)));
    QWidget* picture = WidgetOf(*FrmMain->ImgDisplay);
    for (auto _ : state)
        picture->repaint();
}

void Sizes(benchmark::internal::Benchmark* b)
{
    b->Args({512, 512})->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_EvaluateTideAfterCanvas);
BENCHMARK(BM_EvaluateTideAfterQtPaint);
void MoveSizes(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"", "", "jumps"})->Unit(benchmark::kMicrosecond);
    for (int jumps : {0, 1})
        b->Args({512, 512, jumps})->Args({1920, 1080, jumps})->Args({3840, 2160, jumps});
}

BENCHMARK(BM_Fill)->Apply(Sizes);
BENCHMARK(BM_DrawSceneWhole)->Apply(Sizes);
BENCHMARK(BM_DrawSceneStep)->Apply(Sizes);
BENCHMARK(BM_Repaint)->Args({512, 512})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MovePath)->Apply(MoveSizes);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (FrmMain != nullptr)
        Application->Finalize();
    return 0;
}
