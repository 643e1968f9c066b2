#pragma once
#include "FormParts.h"

class QTabWidget;

// One function (caption "修改功能" modifies the one in SaveID, anything else adds) and,
// on its second tab, the permissions under it.
class frmFunction : public ListRowDialog {
    Q_OBJECT
public:
    explicit frmFunction(QWidget* parent = nullptr);

    QTabWidget* SSTab1;
    QLabel* Label1;
    QLineEdit* Text1;          // name
    QLabel* Label2;
    QPlainTextEdit* Text2;     // description
    ListGrid* VS1;             // permissions of the function
    QPushButton* Command3;     // add a permission
    QPushButton* Command5;     // modify
    QPushButton* Command4;     // delete
    QLabel* SaveID;
    QPushButton* Command1;
    QPushButton* Command2;

    // Fills the permission grid with the permissions under a function.
    void loadPermissions(qint64 functionId);
    void Command1_Click();
    void Command3_Click();
    void Command5_Click();
    void Command4_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// One permission under the function of a frmFunction (caption "修改权限" modifies).
class frmSysQx : public QDialog {
    Q_OBJECT
public:
    explicit frmSysQx(frmFunction* function);

    QLabel* Label1;
    QLineEdit* Text1;
    QLabel* Label2;
    QPlainTextEdit* Text2;
    QLabel* SaveID;
    QPushButton* Command1;
    QPushButton* Command2;

    void Command1_Click();

private:
    frmFunction* m_function;
};
