#pragma once
#include "Db.h"
#include "PagingState.h"

class ListGrid;

// What the other subsystems take from the contact records.

// Fills a grid of another window (the business reminders) with one page, 50 rows, of the
// visible contact records that match the condition, in the contact list's columns. The page
// is kept in *view.page (0 = the first; written back when clamped) and the status text
// goes to view.status; nothing of the main window changes. An empty result leaves the
// header row only, with the page and the status as they were.
void FillContactRecordGrid(ListGrid* grid, const SqlFilter& where, const PageView& view);
