#include "window/FrmMain.h"

int main()
{
    Application->Initialize();
    Application->CreateForm(FrmMain);
    Application->Run();
    return 0;
}
