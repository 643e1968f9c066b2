#pragma once
#include <QDialog>
#include <QPointer>

class frmVSPrintReport;
class QLabel;
class QLineEdit;
class QPushButton;

// Edits the two title lines of a print preview.
class frmTitleStep : public QDialog {
    Q_OBJECT
public:
    explicit frmTitleStep(frmVSPrintReport* preview);

    QLabel* Label1;
    QLineEdit* Text1;
    QLabel* Label2;
    QLineEdit* Text2;
    QPushButton* Command1;  // 确定(&O)
    QPushButton* Command2;  // 取消(&C)

private:
    void Command1_Click();

    QPointer<frmVSPrintReport> m_preview;
};
