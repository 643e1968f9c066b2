#pragma once
#include "FormParts.h"

class QCheckBox;
class QComboBox;
class QGroupBox;

// Adds an account (caption "新增用户") or modifies one (caption "修改用户", SaveID its ID).
class frmSysUserManager : public ListRowDialog {
    Q_OBJECT
public:
    explicit frmSysUserManager(QWidget* parent = nullptr);

    QGroupBox* Frame1;
    QLineEdit* Text1;     // name
    QComboBox* Combo1;    // department, item data its ID
    QLineEdit* Text2;     // account
    QLineEdit* Text4;     // password
    QLineEdit* Text3;     // confirmation
    QCheckBox* Check1;    // manager
    QLabel* SaveID;
    QPushButton* Command1;
    QPushButton* Command2;

    // The list a save writes into, and the row of the account modified.

    void fillDepartments(bool withReserved, qint64 selectId);
    // Fills the dialog for the account of a user ID; false when it is gone (only the caption is set).
    bool loadAccount(qint64 id);
    void Command1_Click();
};
