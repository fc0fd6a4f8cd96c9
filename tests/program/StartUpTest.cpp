// The program's start-up in a process of its own, on the offscreen
// platform: the window is created as the program creates it, its state is
// taken before the event loop runs, and the tests run from the event loop
// once the window is shown, with no input sent to it; then the window is
// closed and the loop ends.
#include "forms/Graphics.h"
#include "window/FrmMain.h"
#include "scene/Scene.h"
#include "qt/Access.h"

#include <QImage>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>

namespace {

using equitide::forms::ImageOf;
using equitide::forms::WidgetOf;

// The state between CreateForm and Run.
struct BeforeRun {
    bool mainFormSet = false;
    std::string caption;
    double sunAngle = 0;
    bool pictureHasBitmap = true;
    bool shown = true;
};
BeforeRun Before;

// Panel reports from the start of Run until the tests run.
int ResizesInRun = 0;

TEST(StartUp, BeforeRunTheWindowIsMadeAndNothingIsDrawn)
{
    EXPECT_TRUE(Before.mainFormSet);
    EXPECT_EQ(Before.caption, "FrmMain");
    EXPECT_EQ(Before.sunAngle, equitide::StartSunAngle);
    EXPECT_FALSE(Before.pictureHasBitmap) << "the picture was drawn before Run";
    EXPECT_FALSE(Before.shown);
}

TEST(StartUp, RunShowsTheWindowAndDrawsTheFirstPicture)
{
    EXPECT_TRUE(WidgetOf(*FrmMain)->isVisible());
    EXPECT_GE(ResizesInRun, 1);
    EXPECT_EQ(std::string(FrmMain->Caption), "Tidenhub: 174 mm");
    EXPECT_EQ(SunAngle, equitide::StartSunAngle);
    EXPECT_FALSE(Dragging);
    ASSERT_TRUE(FrmMain->ImgDisplay->Picture->HasBitmap());
    TBitmap* bitmap = FrmMain->ImgDisplay->Picture->Bitmap;
    ASSERT_EQ(int(bitmap->Width), 512);
    ASSERT_EQ(int(bitmap->Height), 512);
    // The whole scene for the Sun straight up, as a fresh drawing makes it.
    const QImage first = ImageOf(*bitmap).copy();
    FrmMain->DrawScene();
    EXPECT_TRUE(first == ImageOf(*bitmap)) << "the first picture is not the start scene";
    EXPECT_EQ(first.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(first.pixel(256, 256), qRgb(128, 128, 128)); // where the lines meet
    EXPECT_EQ(first.pixel(256, 100), qRgb(128, 128, 128)); // the Sun line, straight up
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    equitide::StartHeadless(TApplication::THeadless::ShownOffscreen);
    Before = {FrmMain != nullptr && Application->MainForm() == FrmMain, FrmMain->Caption, SunAngle,
              FrmMain->ImgDisplay->Picture->HasBitmap(), WidgetOf(*FrmMain)->isVisible()};
    const TNotifyEvent resize = FrmMain->PnlDisplay->OnResize;
    FrmMain->PnlDisplay->OnResize = [resize](TObject* sender) {
        ++ResizesInRun;
        resize(sender);
    };
    int status = 1;
    QTimer::singleShot(0, [&status] {
        // Exposed as soon as Qt has handled the show; the limit of 120 s
        // only guards against a window that never shows.
        if (QTest::qWaitForWindowExposed(WidgetOf(*FrmMain), 120000))
            status = RUN_ALL_TESTS();
        WidgetOf(*FrmMain)->close();
    });
    Application->Run();
    return status;
}
