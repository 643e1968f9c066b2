#include "ListGrid.h"
#include "ContactServices.h"

void FillContactRecordGrid(ListGrid*, const SqlFilter&, const PageView&)
{
}
