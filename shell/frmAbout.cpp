// Placeholder until the about box is written; replaced wholesale.
#include "frmAbout.h"
frmAbout::frmAbout(QWidget* parent) : QDialog(parent) {}
