// The main of the tests that draw without a window system: the program's
// main window created as the program creates it, on the headless platform.
#include "window/FrmMain.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    equitide::StartHeadless();
    const int status = RUN_ALL_TESTS();
    Application->Finalize();
    return status;
}
