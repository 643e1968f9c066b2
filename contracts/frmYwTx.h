#pragma once
#include "AnalysisDialogs.h"

class QCheckBox;
class QTabWidget;
class QToolButton;

// The business reminders: plans whose reminder day has come, contracts that end and
// contact records to be reminded of, today or in a chosen range. Each tab keeps its own
// page and status line, so the main window's lists stay as they were.
class frmYwTx : public AnalysisDialog {
    Q_OBJECT
public:
    explicit frmYwTx(QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;
    QLineEdit* Text1 = nullptr;        // days ahead
    QWidget* UpDown1 = nullptr;        // spinner: UpDown1_Up, UpDown1_Down
    QLabel* Label2 = nullptr;
    QCheckBox* Check1 = nullptr;       // range mode
    QWidget* Picture1 = nullptr;
    QDateEdit* DTPicker1 = nullptr;
    QLabel* Label3 = nullptr;
    QDateEdit* DTPicker2 = nullptr;
    QTabWidget* SSTab1 = nullptr;
    ListGrid* VS1 = nullptr;           // plans
    ListGrid* VSFlexGrid1 = nullptr;   // contracts
    ListGrid* VSFlexGrid2 = nullptr;   // contact records
    QLabel* Status[3] = {};            // objectNames LabelStatus0..2: each tab's own status
    QPushButton* Command1 = nullptr;

    // Mode 0: today; any other: the range from..to.
    void GetTx(int mode, const QDate& from, const QDate& to);
    void Check1_Click();
    void DTPicker_Change();
    void UpDown1_Click(int step);

private:
    int m_pactPage = 0;
    int m_contactPage = 0;
};
