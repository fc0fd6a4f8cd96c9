// The real window at a scale factor other than 1 (QT_SCALE_FACTOR), on the
// offscreen platform: every device pixel of the window that shows a pixel of
// the picture must take a press as that pixel, and every other device pixel
// must give the picture nothing.
#include "forms/Graphics.h"
#include "window/FrmMain.h"
#include "qt/Access.h"

#include <QImage>
#include <QPixmap>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using equitide::forms::ImageOf;
using equitide::forms::WidgetOf;

QWidget* Window() { return WidgetOf(*FrmMain); }
QWindow* Handle() { return Window()->windowHandle(); }

// Picture pixel (x, y) painted in a colour of its own, with blue's top bit set
// so that no colour of the panel's bevel reads as a picture pixel.
QRgb Code(int x, int y) { return qRgb(x & 0xff, y & 0xff, 0x80 | (x >> 8) | ((y >> 8) << 2)); }

std::optional<QPoint> Decode(QRgb c)
{
    if ((qBlue(c) & 0x80) == 0 || (qBlue(c) & 0x70) != 0)
        return std::nullopt;
    return QPoint(qRed(c) | ((qBlue(c) & 0x03) << 8), qGreen(c) | (((qBlue(c) >> 2) & 0x03) << 8));
}

std::string Text(std::optional<QPoint> p)
{
    if (!p)
        return "nothing";
    std::ostringstream text;
    text << '(' << p->x() << ", " << p->y() << ')';
    return text.str();
}

class ScaledWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        Window()->resize(516, 516);
        QCoreApplication::processEvents();
        ASSERT_EQ(int(FrmMain->ImgDisplay->Width), 512);
        TBitmap* bitmap = FrmMain->ImgDisplay->Picture->Bitmap;
        QImage image = ImageOf(*bitmap);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, Code(x, y));
        // The window as the screen gets it, one pixel per device pixel.
        shot_ = Window()->grab().toImage();
        saved_ = FrmMain->ImgDisplay->OnMouseDown;
        FrmMain->ImgDisplay->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int x, int y) {
            pressed_ = QPoint(x, y);
        };
    }
    void TearDown() override { FrmMain->ImgDisplay->OnMouseDown = saved_; }

    // What the picture shows at a device pixel of the window.
    std::optional<QPoint> Drawn(int x, int y) const { return Decode(shot_.pixel(x, y)); }

    // What the picture receives for a left click at a device pixel of the
    // window, the position sent as the window system sends it.
    std::optional<QPoint> Pressed(int x, int y)
    {
        pressed_.reset();
        const qreal ratio = Handle()->devicePixelRatio();
        const QPointF local(x / ratio, y / ratio);
        const QPointF global = local + Handle()->position();
        timestamp_ += 10000; // never a double-click
        qt_handleMouseEvent(Handle(), local, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress, {}, timestamp_);
        qt_handleMouseEvent(Handle(), local, global, {}, Qt::LeftButton, QEvent::MouseButtonRelease, {}, timestamp_ + 1);
        QCoreApplication::processEvents();
        return pressed_;
    }

    QImage shot_;

private:
    TMouseEvent saved_;
    std::optional<QPoint> pressed_;
    int timestamp_ = 0;
};

TEST_F(ScaledWindow, RunsAtTheScaleFactorAsked)
{
    const char* factor = std::getenv("QT_SCALE_FACTOR");
    ASSERT_NE(factor, nullptr);
    const double ratio = Handle()->devicePixelRatio();
    EXPECT_EQ(ratio, std::strtod(factor, nullptr));
    EXPECT_GT(ratio, 1.0);
    // The picture of the window has a pixel for each device pixel.
    EXPECT_LE(std::abs(shot_.width() - 516 * ratio), 1.0);
}

// The device pixels across the picture's edges: along the middle row and
// the middle column, the first and last ones of the window and of the
// picture, and those of the bevel and just beside it.
TEST_F(ScaledWindow, EdgePixelsTakeAPressAsTheyAreDrawn)
{
    const int width = shot_.width(), height = shot_.height();
    std::vector<int> columns, rows;
    for (int d = 0; d < 12; ++d) {
        columns.push_back(d);
        columns.push_back(width - 1 - d);
        rows.push_back(d);
        rows.push_back(height - 1 - d);
    }
    int picturePixels = 0;
    for (int x : columns) {
        const int y = height / 2;
        picturePixels += Drawn(x, y).has_value();
        EXPECT_EQ(Text(Pressed(x, y)), Text(Drawn(x, y))) << "device pixel (" << x << ", " << y << ")";
    }
    for (int y : rows) {
        const int x = width / 2;
        picturePixels += Drawn(x, y).has_value();
        EXPECT_EQ(Text(Pressed(x, y)), Text(Drawn(x, y))) << "device pixel (" << x << ", " << y << ")";
    }
    // Both the picture's edges and the bevel were among them.
    EXPECT_GT(picturePixels, 8);
    EXPECT_LT(picturePixels, int(columns.size() + rows.size()));
}

} // namespace
