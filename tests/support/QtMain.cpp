// The main of the tests that need the forms library: Qt without a screen and
// the program's main window created as the program creates it; shown on Qt's
// offscreen platform when built with EQUITIDE_SHOW_WINDOW.
#include "window/FrmMain.h"
#include "qt/Access.h"

#include <QTest>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // The test binary is also run at build time to list its tests, without
    // a screen.
    ::testing::InitGoogleTest(&argc, argv);
#ifdef EQUITIDE_SHOW_WINDOW
    equitide::StartHeadless(TApplication::THeadless::ShownOffscreen);
    FrmMain->Show();
    // Exposed as soon as Qt has handled the show; the limit of 120 s only
    // guards against a window that never shows, however slow the machine.
    if (!QTest::qWaitForWindowExposed(equitide::forms::WidgetOf(*FrmMain), 120000))
        return 1;
#else
    equitide::StartHeadless();
#endif
    const int status = RUN_ALL_TESTS();
    Application->Finalize();
    return status;
}
