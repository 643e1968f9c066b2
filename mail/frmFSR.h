#pragma once
#include <QDialog>

class ListGrid;
class QComboBox;
class QPushButton;

// The sender names of the visible accounts: add and delete. The send window's sender
// combo offers the user's own names again whenever this list is shown or changed.
class frmFSR : public QDialog {
    Q_OBJECT
public:
    frmFSR(QComboBox* senderCombo, QWidget* parent = nullptr);
    ListGrid* VS1;
    QPushButton* CurtButton7;
    QPushButton* CurtButton8;
    void refresh();
private:
    void CurtButton8_Click();
    QComboBox* m_combo;
};
