// The main of the tests that need the forms library: Qt on its offscreen
// platform unless one is chosen, and the program's main window created as
// the program creates it; shown when built with EQUITIDE_SHOW_WINDOW.
#include "window/FrmMain.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    // The test binary is also run at build time to list its tests.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QT_LOGGING_RULES", "*.debug=false;qt.qpa.*.warning=false", 0);
    ::testing::InitGoogleTest(&argc, argv);
    Application->Initialize();
    Application->CreateForm(FrmMain);
#ifdef EQUITIDE_SHOW_WINDOW
    FrmMain->Show();
    if (!QTest::qWaitForWindowExposed(FrmMain->Handle()))
        return 1;
#endif
    const int status = RUN_ALL_TESTS();
    Application->Finalize();
    return status;
}
