#pragma once
#include <QString>

// The contract panel's commands of the main window and the contract editor opened by the
// edit dispatch.

// 新增合同: permission 19, then a new contract in the editor.
void NewPactCommand();
// 删除合同: permission 19, selection, question, the contract with all it holds.
void DeletePactCommand();
// The edit dispatch's contract editor for the list row (ID text, grid row).
void OpenPactEditor(const QString& id, int row);
