// Built only by the layer test, which expects this file not to compile:
// code that links the window library, as the programs do, cannot reach Qt.
#include "window/FrmMain.h"

#include <QWidget>

QWidget* Reached();
