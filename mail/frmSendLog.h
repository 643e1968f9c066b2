#pragma once
#include <QDialog>

class ListGrid;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The send tasks of the visible accounts with their counts, the details of one task and
// the delete of a task with its log. The caller fills the grid (FillSendTaskGrid).
class frmSendLog : public QDialog {
    Q_OBJECT
public:
    explicit frmSendLog(QWidget* parent = nullptr);
    QLabel* Label1;
    QLabel* Label2;
    ListGrid* VS1;
    QPlainTextEdit* Text1;
    QPushButton* CurtButton8;
    void VS1_Click();
private:
    void CurtButton8_Click();
};
