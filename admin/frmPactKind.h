#pragma once
#include "FormParts.h"

class QTabWidget;

// One contract kind: caption "修改合同类别" modifies the kind in SaveID, anything else adds.
class frmPactKind : public ListRowDialog {
    Q_OBJECT
public:
    explicit frmPactKind(QWidget* parent = nullptr);

    QTabWidget* SSTab1;
    QLabel* Label1;
    QLineEdit* Text1;        // name
    QLabel* Label4;
    QPlainTextEdit* Text2;   // remark
    QLabel* SaveID;
    QPushButton* Command1;
    QPushButton* Command2;

    void Command1_Click();
};
