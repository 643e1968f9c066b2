#pragma once
#include <QDialog>

class QLineEdit;
class QPushButton;

// The signed-in user changes his own password.
class frmMdyPwd : public QDialog {
    Q_OBJECT
public:
    explicit frmMdyPwd(QWidget* parent = nullptr);

    QLineEdit* Text1;   // old password
    QLineEdit* Text2;   // new password
    QLineEdit* Text3;   // new password again
    QPushButton* Command1;
    QPushButton* Command2;

    void Command1_Click();
};
