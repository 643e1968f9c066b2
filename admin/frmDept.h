#pragma once
#include "FormParts.h"

// One department: SaveID still "SaveID" adds, any other text is the ID of the one modified.
class frmDept : public ListRowDialog {
    Q_OBJECT
public:
    explicit frmDept(QWidget* parent = nullptr);

    QLabel* Label1;
    QLineEdit* Text1;        // name
    QLabel* Label2;
    QPlainTextEdit* Text3;   // description
    QLabel* Label3;
    QPlainTextEdit* Text2;   // remark
    QLabel* SaveID;
    QPushButton* Command1;
    QPushButton* Command2;

    void Command1_Click();
};
