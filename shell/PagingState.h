#pragma once
#include "Db.h"

// Current page and filter of each paged list, kept for the session. A page of 0 stands for
// the first page; loaders clamp and write back.
extern int PactListPage;
extern SqlFilter PactListFilter;
extern int CustomerListPage;
extern SqlFilter CustomerListFilter;
extern int ContactListPage;
extern SqlFilter ContactListFilter;
extern int CustomerPickerPage;

// Back to the start values (a new run; tests).
void ResetPagingState();

class QLabel;

// Where a paged loader keeps its page and writes its texts: the main window's pager page
// and labels, or the own page and labels of another window's grid (the reminders), so
// filling that grid moves nothing in the main window. Null labels are not written.
struct PageView {
    int* page = nullptr;          // current page (0 = the first); the loader writes back the page shown
    QLabel* status = nullptr;     // status line
    QLabel* totals = nullptr;     // totals line of lists that have one
};
