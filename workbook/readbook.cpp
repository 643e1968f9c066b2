// tkw-readbook: reads a workbook for the program in a process of its own (see Workbook.h).
#include "Workbook.h"

int main(int argc, char** argv) { return Workbook::readerMain(argc, argv); }
