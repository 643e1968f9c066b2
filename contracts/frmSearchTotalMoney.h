#pragma once
#include "AnalysisDialogs.h"

class QRadioButton;

// Limits the money totals per user to a date range, or shows them unlimited again.
class frmSearchTotalMoney : public AnalysisDialog {
    Q_OBJECT
public:
    explicit frmSearchTotalMoney(QWidget* parent = nullptr);

    QRadioButton* Option1[2] = {};   // objectNames Option1_0 (show all), Option1_1 (range)
    QWidget* Picture1 = nullptr;
    QDateEdit* DTPicker1 = nullptr;
    QDateEdit* DTPicker2 = nullptr;
    QPushButton* Command2 = nullptr; // OK
    QPushButton* Command3 = nullptr; // Cancel

    void Command2_Click();
};
