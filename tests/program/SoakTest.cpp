// A long, seeded random run of the real window: presses, moves and releases
// of every button, double-clicks, lost captures and resizes, at places inside,
// at the edge of and far outside the picture. After every event the state must
// be what a plain model of the event rules predicts; and the same events
// again, from the same state to the same state, leave no more memory held.
#include "window/FrmMain.h"
#include "qt/Access.h"

#include <QApplication>
#include <QMessageLogContext>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <deque>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <numbers>
#include <random>
#include <sstream>
#include <string>

#ifdef EQUITIDE_SANITIZED
#if __has_include(<sanitizer/allocator_interface.h>)
#include <sanitizer/allocator_interface.h>
#else
// Part of the sanitizers' runtime; not every compiler ships its header.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif
#else
#include <malloc.h>
#endif

namespace {

using equitide::forms::ImageOf;
using equitide::forms::WidgetOf;

// Runs work on every thread of Qt's pool at once, starting those the pool
// does not have yet, and returns when all of them are idle again. Qt hands
// parts of its painting to this pool, which starts threads as the load comes
// and ends them after half a minute idle, each holding memory of its own;
// started in full before the first pass and kept, the pool is the same in
// both passes.
void OnEveryPoolThread(void (*work)())
{
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setExpiryTimeout(-1);
    const int threads = pool->maxThreadCount();
    QSemaphore arrived, go, done;
    // Each task waits until all have started, so that each has a thread.
    for (int k = 0; k < threads; ++k)
        pool->start([&arrived, &go, &done, work] {
            arrived.release();
            go.acquire();
            work();
            done.release();
        });
    arrived.acquire(threads);
    go.release(threads);
    done.acquire(threads);
    // A thread frees its task after running it; then it waits for the next.
    while (pool->activeThreadCount() > 0)
        QThread::yieldCurrentThread();
}

// The C library keeps small blocks that a thread freed, up to seven of each
// size to 1032 bytes, in a cache of that thread's, where they still count as
// in use; how many it holds depends on the order of the last frees. Taking
// more blocks of each of those sizes than the cache holds and freeing them
// again leaves it full, the same after every pass. (The sanitizer's
// allocator has no such cache.)
void FillFreedBlockCache()
{
#ifndef EQUITIDE_SANITIZED
    // Called through a volatile pointer, so that the compiler keeps the pairs.
    void* (*volatile allocate)(std::size_t) = std::malloc;
    for (std::size_t size = 24; size <= 1032; size += 16) {
        void* blocks[16];
        for (void*& block : blocks)
            block = allocate(size);
        for (void* block : blocks)
            std::free(block);
    }
#endif
}

// The bytes of the heap that the process holds: what the allocator has handed
// out and not had back, taken when no thread is working. Unlike the resident
// set, which counts where the allocator happened to put the blocks and which
// freed pages it kept, this depends on nothing but what is allocated.
long long LiveHeapBytes()
{
    OnEveryPoolThread(FillFreedBlockCache);
    FillFreedBlockCache();
#ifdef EQUITIDE_SANITIZED
    // The sanitizer's allocator replaces the C library's: its own count of
    // what is allocated, without what sits in its quarantine.
    return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
    // The small blocks in the heap's arenas and the large blocks mapped on
    // their own.
    const struct mallinfo2 heap = mallinfo2();
    return static_cast<long long>(heap.uordblks + heap.hblkhd);
#endif
}

// Which control gets a mouse event: the one holding the capture, otherwise
// the one under the pointer.
enum class Control { None, Picture, Other };

class Model {
public:
    // The control under window pixel (x, y).
    static Control Under(long long x, long long y)
    {
        const QWidget* window = WidgetOf(*FrmMain);
        if (x < 0 || y < 0 || x >= window->width() || y >= window->height())
            return Control::None;
        const QRect panel(FrmMain->PnlDisplay->Left, FrmMain->PnlDisplay->Top, FrmMain->PnlDisplay->Width,
                          FrmMain->PnlDisplay->Height);
        const QRect picture = QRect(panel.topLeft() + QPoint(FrmMain->ImgDisplay->Left, FrmMain->ImgDisplay->Top),
                                    QSize(FrmMain->ImgDisplay->Width, FrmMain->ImgDisplay->Height))
                              & panel;
        return picture.contains(int(x), int(y)) ? Control::Picture : Control::Other;
    }

    void Press(Qt::MouseButton button, long long x, long long y)
    {
        const Control target = captor_ != Control::None ? captor_ : Under(x, y);
        if (target == Control::Picture)
            dragging = true;
        if (button == Qt::LeftButton && captor_ == Control::None)
            captor_ = target;
    }

    void Release(Qt::MouseButton button, long long x, long long y)
    {
        const Control target = captor_ != Control::None ? captor_ : Under(x, y);
        if (button == Qt::LeftButton)
            captor_ = Control::None;
        if (target == Control::Picture)
            dragging = false;
    }

    void CaptureLost()
    {
        if (captor_ == Control::Picture)
            dragging = false;
        captor_ = Control::None;
    }

    bool dragging = false;

private:
    Control captor_ = Control::None;
};

class Soak {
public:
    explicit Soak(unsigned seed) : rng_(seed) {}

    // A window pixel: inside the picture, on its edges, or far away.
    QPoint Place() { return Sendable(AnyPlace()); }

    // A window pixel within the window, where a press can happen.
    QPoint InWindow()
    {
        const int w = WidgetOf(*FrmMain)->width(), h = WidgetOf(*FrmMain)->height();
        return Sendable({Between(0, std::max(w - 1, 0)), Between(0, std::max(h - 1, 0))});
    }

    QSize WindowSize()
    {
        switch (Pick(20)) {
        case 0: return {0, 0};
        case 1: return {Between(1, 4), Between(1, 4)};
        case 2: return {Between(1, 4000), Between(1, 3000)};
        case 3:
        case 4:
        case 5: return {Between(600, 1600), Between(400, 1200)};
        default: return {Between(1, 600), Between(1, 600)};
        }
    }

    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }

private:
    // QTest reads the point (0, 0) as the window's centre, so that corner is
    // reached one pixel lower.
    static QPoint Sendable(QPoint p) { return p.isNull() ? QPoint(0, 1) : p; }

    QPoint AnyPlace()
    {
        const int w = WidgetOf(*FrmMain)->width(), h = WidgetOf(*FrmMain)->height();
        switch (Pick(10)) {
        case 0: return {Between(-1000000000, 1000000000), Between(-1000000000, 1000000000)};
        case 1: return {Edge(w), Between(-2, h + 2)};
        case 2: return {Between(-2, w + 2), Edge(h)};
        case 3: return {Between(-5000, w + 5000), Between(-5000, h + 5000)};
        default: return {Between(0, std::max(w - 1, 0)), Between(0, std::max(h - 1, 0))};
        }
    }

    int Edge(int size)
    {
        const int edges[] = {-2, -1, 0, 1, 2, size - 3, size - 2, size - 1, size, size + 1};
        return edges[Pick(10)];
    }

    std::mt19937_64 rng_;
};

std::string Caption() { return FrmMain->Caption; }

std::string Text(QPoint p)
{
    std::ostringstream text;
    text << '(' << p.x() << ", " << p.y() << ')';
    return text.str();
}

std::string Name(Qt::MouseButton b)
{
    return b == Qt::LeftButton ? "left" : b == Qt::RightButton ? "right" : "middle";
}

::testing::AssertionResult Consistent(const Model& model)
{
    if (!std::isfinite(SunAngle) || SunAngle <= -std::numbers::pi || SunAngle > std::numbers::pi)
        return ::testing::AssertionFailure() << "SunAngle " << SunAngle;
    if (Dragging != model.dragging)
        return ::testing::AssertionFailure() << "Dragging is " << Dragging << ", the model says " << model.dragging;
    const std::string caption = Caption();
    int mm = -1;
    char rest = 0;
    if (std::sscanf(caption.c_str(), "Tidenhub: %d m%c", &mm, &rest) != 2 || rest != 'm' || mm < 174 || mm > 917
        || caption != "Tidenhub: " + std::to_string(mm) + " mm")
        return ::testing::AssertionFailure() << "caption '" << caption << "'";
    TBitmap* bitmap = FrmMain->ImgDisplay->Picture->Bitmap;
    if (bitmap->Width != FrmMain->ImgDisplay->Width || bitmap->Height != FrmMain->ImgDisplay->Height)
        return ::testing::AssertionFailure() << "bitmap " << int(bitmap->Width) << "x" << int(bitmap->Height)
                                             << ", picture " << int(FrmMain->ImgDisplay->Width) << "x"
                                             << int(FrmMain->ImgDisplay->Height);
    if (FrmMain->ImgDisplay->Width < 1 || FrmMain->ImgDisplay->Height < 1)
        return ::testing::AssertionFailure() << "empty picture";
    return ::testing::AssertionSuccess();
}

TEST(Soak, RandomEventsKeepTheStateAndTheMemory)
{
    const char* configured = std::getenv("EQUITIDE_SOAK_EVENTS");
    const int events = configured != nullptr ? std::atoi(configured) : 50000;
    QWidget* window = WidgetOf(*FrmMain);
    QWindow* handle = window->windowHandle();
    const QSize firstSize = window->size();
    QWidget other;
    Model model;
    Qt::MouseButtons held;
    const Qt::MouseButton buttons[] = {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton};

    // QTest notes every event placed outside the window; here that is the point.
    static QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            if (!text.contains(QLatin1String("occurs outside target window")))
                previous(type, context, text);
        });

    // Lets go of the buttons held, gives the window its first size and
    // activates it, sets the Sun with a click at a fixed place in the picture
    // and paints what Qt has still to paint: each pass begins in this state
    // and is brought back to it, so that the second pass is the very same
    // events as the first, ending as the first ended.
    const auto settle = [&] {
        for (Qt::MouseButton b : buttons)
            if (held & b) {
                QTest::mouseRelease(handle, b, {}, QPoint(5, 5));
                held &= ~b;
                model.Release(b, 5, 5);
            }
        window->resize(firstSize);
        QCoreApplication::processEvents();
        QApplication::setActiveWindow(window);
        QCoreApplication::processEvents();
        const QPoint sun(FrmMain->PnlDisplay->Left + FrmMain->ImgDisplay->Left + FrmMain->ImgDisplay->Width / 4,
                         FrmMain->PnlDisplay->Top + FrmMain->ImgDisplay->Top + FrmMain->ImgDisplay->Height / 3);
        QTest::mouseClick(handle, Qt::LeftButton, {}, sun);
        model.Press(Qt::LeftButton, sun.x(), sun.y());
        model.Release(Qt::LeftButton, sun.x(), sun.y());
        QCoreApplication::processEvents();
        window->repaint();
        QCoreApplication::processEvents();
        return Consistent(model);
    };
    ASSERT_TRUE(settle());
    const long long before = LiveHeapBytes();
    long long afterPass[2] = {};

    for (int pass = 1; pass <= 2; ++pass) {
        Soak soak(20261218);
        std::deque<std::string> recent;
        for (int i = 0; i < events; ++i) {
            std::string what;
            const int kind = soak.Pick(100);
            const Qt::MouseButton button = buttons[soak.Pick(3)];
            const Qt::KeyboardModifiers keys
                = soak.Pick(4) == 0 ? Qt::ShiftModifier | Qt::ControlModifier : Qt::NoModifier;
            if (i == 100 || i == 101) {
                // The largest picture, then one row more: the old and the new
                // largest bitmap are held at once.
                window->resize(4004, 3003 + i - 100);
                QCoreApplication::processEvents();
                what = "resize to the largest picture";
            } else if (kind < 40) {
                const QPoint p = soak.Place();
                QTest::mouseMove(handle, p);
                what = "move to " + Text(p);
            } else if (kind < 58) {
                if (held & button)
                    continue;
                const QPoint p = soak.InWindow();
                // Qt moves the pointer to the press first.
                QTest::mousePress(handle, button, keys, p);
                held |= button;
                model.Press(button, p.x(), p.y());
                what = "press " + Name(button) + " at " + Text(p);
            } else if (kind < 80) {
                if (!(held & button))
                    continue;
                const QPoint p = soak.Place();
                QTest::mouseRelease(handle, button, keys, p);
                held &= ~button;
                model.Release(button, p.x(), p.y());
                what = "release " + Name(button) + " at " + Text(p);
            } else if (kind < 86) {
                if (held != Qt::NoButton)
                    continue;
                const QPoint p = soak.InWindow();
                QTest::mouseDClick(handle, button, keys, p);
                model.Press(button, p.x(), p.y());
                model.Release(button, p.x(), p.y());
                model.Press(button, p.x(), p.y());
                model.Release(button, p.x(), p.y());
                what = "double-click " + Name(button) + " at " + Text(p);
            } else if (kind < 89) {
                other.show();
                QApplication::setActiveWindow(&other);
                QCoreApplication::processEvents();
                what = "capture lost";
            } else if (kind < 94) {
                const QSize size = soak.WindowSize();
                // A window without a client area is hidden, and Qt forgets the
                // drag that was going on; the buttons are let go before.
                if (size.isEmpty())
                    for (Qt::MouseButton b : buttons)
                        if (held & b) {
                            const QPoint p = soak.InWindow();
                            QTest::mouseRelease(handle, b, {}, p);
                            held &= ~b;
                            model.Release(b, p.x(), p.y());
                        }
                window->resize(size);
                QCoreApplication::processEvents();
                what = "resize to " + std::to_string(size.width()) + "x" + std::to_string(size.height());
            } else {
                const QPoint p = soak.InWindow();
                QTest::mouseMove(handle, p);
                what = "move to " + Text(p);
            }
            // The platform deactivates a window that shrinks to nothing, and a
            // window that loses activation loses the mouse capture with it.
            if (!window->isActiveWindow()) {
                model.CaptureLost();
                QApplication::setActiveWindow(window);
                QCoreApplication::processEvents();
            }
            recent.push_back(std::to_string(i).append(": ").append(what));
            if (recent.size() > 24)
                recent.pop_front();
            const auto state = Consistent(model);
            if (!state) {
                std::string history;
                for (const std::string& line : recent)
                    history.append("\n  ").append(line);
                std::ostringstream geometry;
                geometry << "window " << window->width() << "x" << window->height() << ", panel "
                         << int(FrmMain->PnlDisplay->Width) << "x" << int(FrmMain->PnlDisplay->Height)
                         << ", picture at (" << int(FrmMain->ImgDisplay->Left) << ", " << int(FrmMain->ImgDisplay->Top)
                         << ") " << int(FrmMain->ImgDisplay->Width) << "x" << int(FrmMain->ImgDisplay->Height);
                FAIL() << state.message() << " after event " << i << " of pass " << pass << " with " << geometry.str()
                       << "; the last events:" << history;
            }
        }
        ASSERT_TRUE(settle()) << "after pass " << pass;
        afterPass[pass - 1] = LiveHeapBytes();
    }

    // The first pass has reached every size and cache that these events need,
    // and the second must hold no more. The passes differ by a few bytes of
    // Qt's housekeeping at most; a pass of 50000 events draws some 20000
    // pictures, and a small block lost at each of them holds hundreds of
    // kilobytes.
    const long long growth = afterPass[1] - afterPass[0];
    RecordProperty("heap_bytes", std::to_string(before) + " " + std::to_string(afterPass[0]) + " "
                                     + std::to_string(afterPass[1]));
    EXPECT_LT(growth, 16 * 1024) << "the second pass of " << events << " events left " << growth
                                 << " bytes more on the heap than the first (" << afterPass[0] << ")";
}

} // namespace
