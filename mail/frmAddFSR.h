#pragma once
#include <QDialog>

class ListGrid;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Adds a sender name of the signed-in user.
class frmAddFSR : public QDialog {
    Q_OBJECT
public:
    // The sender-name list and the send window's sender combo are refilled after a save.
    frmAddFSR(ListGrid* senderGrid, QComboBox* senderCombo, QWidget* parent = nullptr);
    QLabel* Label1;
    QLineEdit* Text1;
    QPushButton* Command1;
    QPushButton* Command2;
private:
    void Command1_Click();
    ListGrid* m_grid;
    QComboBox* m_combo;
};
