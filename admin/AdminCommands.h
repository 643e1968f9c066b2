#pragma once
#include <QString>

// The administration panels' buttons, the edit dispatch's administration editors and the
// command-bar dialogs, as the main window runs them.
namespace AdminCommands {
// Users.
void addUser();
void deleteUser();
void rightsOfUser();
void handOver();
void freezeUser();
void editUser(const QString& id, int row);
// Functions and permissions.
void addFunction();
void deleteFunction();
void editFunction(const QString& id, int row);
// Contract kinds.
void addKind();
void deleteKind();
void editKind(const QString& id, int row);
// Departments.
void addDept();
void deleteDept();
void editDept(const QString& id, int row);
// Dictionary entries of the view shown.
void addDictEntry();
void deleteDictEntry();
void editDictEntry(const QString& id, int row);
// Command bar.
void showMdyPwd();
void showFileCopy();
}
