#pragma once
#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;

// Hands all business of one account over to another.
class frmPactZP : public QDialog {
    Q_OBJECT
public:
    // source: the account whose business moves.
    explicit frmPactZP(const QString& source, QWidget* parent = nullptr);

    QLabel* Label1;
    QLabel* Label4;
    QLabel* Label2;
    QLabel* Label3;     // the source account
    QLabel* Label5;
    QComboBox* Combo1;  // the receiving account
    QLabel* Label6;
    QPushButton* Command1;
    QPushButton* Command2;

    void Command1_Click();
};
