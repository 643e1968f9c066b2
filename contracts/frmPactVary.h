#pragma once
#include "AnalysisDialogs.h"

// One recorded change of a contract.
class frmPactVary : public SubRecordDialog {
    Q_OBJECT
public:
    explicit frmPactVary(QWidget* parent = nullptr);
    void prepare(const SubRecordDialogs::Request& r);

    QComboBox* Combo1 = nullptr;       // change type
    QPlainTextEdit* Text2 = nullptr;   // reason
    QPlainTextEdit* Text1 = nullptr;   // description
    QLineEdit* Text3 = nullptr;        // basis
    QDateEdit* DTPicker1 = nullptr;
    QLineEdit* Text4 = nullptr;        // approver
    QLineEdit* Text5 = nullptr;        // person in charge
    QPlainTextEdit* Text6 = nullptr;   // remark

    void Command1_Click();
};
