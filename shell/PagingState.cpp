/*
 * Holds each paged list's page and filter for the session; ResetPagingState returns all to page 0
 * and default filters.
 */
#include "PagingState.h"

int PactListPage = 0;
SqlFilter PactListFilter;
int CustomerListPage = 0;
SqlFilter CustomerListFilter;
int ContactListPage = 0;
SqlFilter ContactListFilter;
int CustomerPickerPage = 0;

void ResetPagingState()
{
    PactListPage = CustomerListPage = ContactListPage = CustomerPickerPage = 0;
    PactListFilter = CustomerListFilter = ContactListFilter = SqlFilter();
}
