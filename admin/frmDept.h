#pragma once
#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class ListGrid;

// One department: SaveID still "SaveID" adds, any other text is the ID of the one modified.
class frmDept : public QDialog {
    Q_OBJECT
public:
    explicit frmDept(QWidget* parent = nullptr);

    QLabel* Label1;
    QLineEdit* Text1;        // name
    QLabel* Label2;
    QPlainTextEdit* Text3;   // description
    QLabel* Label3;
    QPlainTextEdit* Text2;   // remark
    QLabel* SaveID;
    QPushButton* Command1;
    QPushButton* Command2;

    ListGrid* grid = nullptr;
    int gridRow = -1;

    void Command1_Click();
};
