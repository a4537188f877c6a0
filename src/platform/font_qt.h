// The font of the program's windows.
#pragma once

#include <QFont>

// Tahoma at 11 pixels where the system has it, otherwise the desktop's UI font.
QFont formFont();
