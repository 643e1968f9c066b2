#pragma once
#include "AnalysisDialogs.h"

class QListWidget;
class QRadioButton;

// The search of the four analysis lists: one field matched by a part of its value, or the
// view's date field by a range; or the whole list again.
class frmSearchJS : public AnalysisDialog {
    Q_OBJECT
public:
    explicit frmSearchJS(QWidget* parent = nullptr);
    // The analysis panel's "查找": fields of the view, the first one chosen. False for a
    // key that is not an analysis view.
    bool prepareFor(const QString& viewKey);

    QRadioButton* Option1[2] = {};   // objectNames Option1_0 (show all), Option1_1 (condition)
    QComboBox* Combo1 = nullptr;     // field captions
    QListWidget* List1 = nullptr;    // hidden: the fields' columns
    QLineEdit* Text1 = nullptr;
    QWidget* Picture1 = nullptr;     // the date range
    QDateEdit* DTPicker1 = nullptr;
    QDateEdit* DTPicker2 = nullptr;
    QPushButton* Command2 = nullptr; // OK
    QPushButton* Command3 = nullptr; // Cancel

    void Combo1_Click();
    void Command2_Click();
};
