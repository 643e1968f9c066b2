#pragma once
#include "AnalysisDialogs.h"
#include "SearchRules.h"

class QCheckBox;
class QGroupBox;

// The contract search: combines parts of names, the business type, the adding account and
// two date ranges into the contract list's kept filter, and reloads the list with it.
class frmSearchHt : public AnalysisDialog {
    Q_OBJECT
public:
    explicit frmSearchHt(QWidget* parent = nullptr);

    QGroupBox* Frame1 = nullptr;
    QLineEdit* Text1 = nullptr;      // contract name
    QLineEdit* Text2 = nullptr;      // customer name
    QComboBox* Combo2 = nullptr;     // business type
    QComboBox* Combo1 = nullptr;     // adding account
    QCheckBox* Check2 = nullptr;     // signing-date range
    QWidget* Picture1 = nullptr;
    QDateEdit* DTPicker1 = nullptr;
    QDateEdit* DTPicker2 = nullptr;
    QCheckBox* Check1 = nullptr;     // begin/end range
    QWidget* Picture2 = nullptr;
    QDateEdit* DTPicker3 = nullptr;
    QDateEdit* DTPicker4 = nullptr;
    QPushButton* Command3 = nullptr; // search
    QPushButton* Command2 = nullptr; // cancel

    SearchRules::ContractSearch conditions() const;
    void Command3_Click();
};
