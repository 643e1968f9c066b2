#pragma once
#include <QString>

class ListGrid;
class QComboBox;
class QWidget;

// The lists of the mass e-mail windows; each one query, then one pass over the grid.

// Sending accounts of the visible accounts. The "密码" column is always empty.
void FillSmtpGrid(ListGrid* grid);
// Appends the signed-in user's sender names; the combo is not emptied first.
void FillSenderCombo(QComboBox* combo);
// The sender names of the visible accounts; empties the send window's combo (when given).
void FillSenderGrid(ListGrid* grid, QComboBox* senderCombo);
// The send tasks of the visible accounts with their recipient, sent and failed counts.
void FillSendTaskGrid(ListGrid* grid);
// The details box text of a task: subject, reduced body, a rule and the log lines.
QString SendTaskDetails(int taskId);

// The delete buttons of the mail lists: nothing without a data row, "请选择要删除的记录。"
// without a selected record, then the question. The ID of the row to delete, or 0.
int ConfirmDeleteRow(ListGrid* grid, QWidget* parent);
