#pragma once
#include "AnalysisDialogs.h"

// One execution record of a contract: what was done on which date, by whom.
class frmPactExec : public SubRecordDialog {
    Q_OBJECT
public:
    explicit frmPactExec(QWidget* parent = nullptr);
    void prepare(const SubRecordDialogs::Request& r);

    QLineEdit* Text4 = nullptr;        // person in charge
    QDateEdit* DTPicker1 = nullptr;
    QPlainTextEdit* Text2 = nullptr;   // what was done
    QPlainTextEdit* Text1 = nullptr;   // remark

    void Command1_Click();
};
