#pragma once
#include "Db.h"
#include <QHash>

class ListGrid;
class QSqlQuery;

// The customer list of the main window and its panel commands.
namespace CustomerList {

// The main window's list: one page of 20000 of the visible customers matching the filter,
// page CustomerListPage (clamped and written back), status in the main window's Label2.
void FillCustomerGrid(const SqlFilter& where);

// Header row, widths and row height of a customer grid: the 16 columns the list and the
// picker share, plus 增加人 and 增加日期 when withOwner.
void prepareGrid(ListGrid* grid, bool withOwner);
// Owner names of one load: account (without regard to case) -> name. Read before the page
// query runs, since a PostgreSQL connection serves one open result at a time.
QHash<QString, QString> ownerNames();
// Appends the rows of a page query (CustomerStore::page), numbered from firstNumber.
// With owners: the owner's name (the account itself when it has no name) and the add time.
void appendRows(ListGrid* grid, QSqlQuery& rows, int firstNumber, const QHash<QString, QString>* owners);
// "共有<count>条记录,<page>/<pages>页。"
QString statusText(int count, int page, int pageCount);

// Panel buttons.
void deleteCustomer();   // 删除客户
void exportList();       // 导出Excel
void findCustomers();    // 查找客户

}
