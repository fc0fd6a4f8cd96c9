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

#include <cstdlib>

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

void BM_DrawScene(benchmark::State& state)
{
    ResizePicture(int(state.range(0)), int(state.range(1)));
    SunAngle = equitide::StartSunAngle;
    for (auto _ : state) {
        FrmMain->DrawScene();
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
// the Sun and redraws; then the picture is repainted on the spot.
void BM_MovePath(benchmark::State& state)
{
    const int width = int(state.range(0)), height = int(state.range(1));
    ResizePicture(width, height);
    QWindow* window = WidgetOf(*FrmMain)->windowHandle();
    QWidget* picture = WidgetOf(*FrmMain->ImgDisplay);
    const QPoint a(width - 10 + 2, height / 2 + 2), b(width / 2 + 52, 12);
    SunAngle = equitide::StartSunAngle;
    QTest::mousePress(window, Qt::LeftButton, {}, a);
    QCoreApplication::sendPostedEvents(WidgetOf(*FrmMain), QEvent::UpdateRequest);
    PaintCounter paints;
    picture->installEventFilter(&paints);
    bool flip = false;
    for (auto _ : state) {
        QTest::mouseMove(window, (flip = !flip) ? b : a);
        // The repaint that the redraw asked for, delivered now if Qt has
        // not delivered it yet: exactly one paint per move.
        QCoreApplication::sendPostedEvents(WidgetOf(*FrmMain), QEvent::UpdateRequest);
    }
    picture->removeEventFilter(&paints);
    const bool reached = Dragging && SunAngle != equitide::StartSunAngle;
    QTest::mouseRelease(window, Qt::LeftButton, {}, a);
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
BENCHMARK(BM_Fill)->Apply(Sizes);
BENCHMARK(BM_DrawScene)->Apply(Sizes);
BENCHMARK(BM_Repaint)->Args({512, 512})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MovePath)->Args({512, 512})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);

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
