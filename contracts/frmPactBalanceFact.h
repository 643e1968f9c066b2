#pragma once
#include "AnalysisDialogs.h"

// One actual settlement (a payment made or received) of a contract.
class frmPactBalanceFact : public SettlementDialog {
    Q_OBJECT
public:
    explicit frmPactBalanceFact(QWidget* parent = nullptr);
    // Fills the dialog for the editor's request (today's date for a new settlement).
    void prepare(const SubRecordDialogs::Request& r);

    QLabel* Label8 = nullptr;      // hint
    QLineEdit* Text8 = nullptr;    // the other party's handler
    QLineEdit* Text9 = nullptr;    // our handler
    QLineEdit* Text10 = nullptr;   // person in charge

    void Command1_Click();
};
