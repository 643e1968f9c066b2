// Placeholder until the preview is written; replaced wholesale.
#include "frmVSPrintReport.h"
#include "ListGrid.h"
frmVSPrintReport::frmVSPrintReport(QWidget* parent) : QDialog(parent) {}
frmVSPrintReport::~frmVSPrintReport() = default;
void frmVSPrintReport::PrintGrid() {}
int frmVSPrintReport::currentPage() const { return 0; }
int frmVSPrintReport::pageCount() const { return 0; }
double frmVSPrintReport::zoom() const { return 100; }
