#pragma once
#include "AnalysisDialogs.h"

class QCheckBox;

// One item of a contract's payment plan, with its reminder days.
class frmPactBalancePlan : public SettlementDialog {
    Q_OBJECT
public:
    explicit frmPactBalancePlan(QWidget* parent = nullptr);
    // Fills the dialog for the editor's request (new item or the stored one).
    void prepare(const SubRecordDialogs::Request& r);

    QLineEdit* Text4 = nullptr;    // person in charge
    QLabel* Label11 = nullptr;     // hint
    QCheckBox* Check1 = nullptr;   // reminder on
    QLineEdit* Text6 = nullptr;    // reminder days

    void Command1_Click();
};
