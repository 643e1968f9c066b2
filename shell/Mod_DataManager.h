#pragma once
#include <QString>

class QComboBox;

// Adds the entries of one dictionary group; the item data is each entry's ID.
void FillDictCombo(int group, int selectId, QComboBox* combo);
// Adds the contract kinds granted to the signed-in account.
void FillPactKindCombo(int selectId, QComboBox* combo);
// The table's largest ID + 1, or 1 for an empty table.
int GetNewID(const QString& table);
// Saves the main window's list grid as tab-separated text chosen in a save dialog.
void ExportGridToExcel();
