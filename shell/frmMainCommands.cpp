// Placeholder until the commands are written; replaced wholesale.
#include "frmMain.h"
