#pragma once
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// Backup of the embedded database into a chosen folder.
class frmFileCopy : public QDialog {
    Q_OBJECT
public:
    explicit frmFileCopy(QWidget* parent = nullptr);

    QLabel* Label1;
    QLineEdit* Text1;      // the backup folder
    QPushButton* Command1;
    QLabel* Label2;
    QPushButton* Command2;
    QPushButton* Command3;

    void Command1_Click();
    void Command2_Click();
};
