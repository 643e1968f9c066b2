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
