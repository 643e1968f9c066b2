#pragma once
#include "FormParts.h"

// One entry of a dictionary group: caption "修改参数" modifies the entry in Label4, anything
// else adds one to the group in Label3. Label1 holds the group's caption.
class frmPar : public ListRowDialog {
    Q_OBJECT
public:
    explicit frmPar(QWidget* parent = nullptr);

    QLabel* Label1;
    QLineEdit* Text1;        // name
    QLabel* Label2;
    QPlainTextEdit* Text2;   // remark
    QLabel* Label3;          // group number
    QLabel* Label4;          // entry ID
    QPushButton* Command1;
    QPushButton* Command2;

    void Command1_Click();
};
