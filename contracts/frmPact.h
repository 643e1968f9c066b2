#pragma once
#include <QDialog>
#include <QString>

#include "PactStore.h"
#include "SubRecordDialogs.h"

class AttachmentList;
class ListGrid;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

// The contract editor: the contract tab and the four sub-record tabs. Its mode is its
// caption: one that contains "设置合同属性" saves an edit, any other ("新增合同") adds.
//
// frmPact.cpp: controls, loading, save, attachments, customer buttons, key filter.
// frmPactTabs.cpp: the sub-record grids and their row commands.
class frmPact : public QDialog {
    Q_OBJECT
public:
    explicit frmPact(QWidget* parent = nullptr);

    QTabWidget* SSTab1 = nullptr;
    // Contract tab.
    QLineEdit* Text1 = nullptr;        // 合同编号 (read-only)
    QLineEdit* Text2 = nullptr;        // 合同自编号
    QComboBox* Combo1 = nullptr;       // 合同类别
    QComboBox* Combo2 = nullptr;       // 业务类型
    QLineEdit* Text4 = nullptr;        // 合同名称
    QLineEdit* Text3 = nullptr;        // 客户名称 (read-only; property "Tag" = customer ID)
    QPushButton* CurtButton1 = nullptr; // customer picker "…"
    QPushButton* CurtButton2 = nullptr; // 详细信息
    QLineEdit* Text7 = nullptr;        // 对方当事人
    QLineEdit* Text9 = nullptr;        // 承办人
    QLineEdit* Text11 = nullptr;       // 负责人
    QDateEdit* DTPicker1 = nullptr;    // 开始日期
    QDateEdit* DTPicker2 = nullptr;    // 结束日期
    QDateEdit* DTPicker3 = nullptr;    // 签定时期
    QLineEdit* Text5 = nullptr;        // 签定地点
    QLineEdit* Text6 = nullptr;        // 合同标的
    QComboBox* Combo3 = nullptr;       // 付款方式
    QComboBox* Combo4 = nullptr;       // 货币类型
    QLineEdit* Text13 = nullptr;       // 总金额
    QComboBox* Combo5 = nullptr;       // 审核标志
    QComboBox* Combo6 = nullptr;       // 合同状态
    QPlainTextEdit* Text14 = nullptr;  // 内容简介
    QPlainTextEdit* Text15 = nullptr;  // 备注
    AttachmentList* ListView1 = nullptr; // 合同附件
    QPushButton* CurtButton3 = nullptr; // 添加附件
    QPushButton* CurtButton4 = nullptr; // 删除附件
    QPushButton* Command1 = nullptr;   // 确定(&O)
    QPushButton* Command2 = nullptr;   // 退出(&C)
    QLabel* Label23 = nullptr;         // save progress
    // Hidden holders.
    QLabel* SaveID = nullptr;
    QLabel* Pact_Flag = nullptr;
    QLabel* HTmoney = nullptr;
    QListWidget* List1 = nullptr;      // paths of the attachment copies
    // Sub-record tabs: plans, settlements, changes, execution records.
    ListGrid* VS1 = nullptr;
    ListGrid* Vs2 = nullptr;
    ListGrid* Vs3 = nullptr;
    ListGrid* Vs4 = nullptr;
    QPushButton* Command3 = nullptr;   // plans: new, delete, exit, modify
    QPushButton* Command4 = nullptr;
    QPushButton* Command5 = nullptr;
    QPushButton* Command15 = nullptr;
    QPushButton* Command8 = nullptr;   // settlements: new, delete, exit, modify
    QPushButton* Command7 = nullptr;
    QPushButton* Command6 = nullptr;
    QPushButton* Command16 = nullptr;
    QPushButton* Command11 = nullptr;  // changes: new, delete, exit, modify
    QPushButton* Command10 = nullptr;
    QPushButton* Command9 = nullptr;
    QPushButton* Command17 = nullptr;
    QPushButton* Command14 = nullptr;  // execution records: new, delete, exit, modify
    QPushButton* Command13 = nullptr;
    QPushButton* Command12 = nullptr;
    QPushButton* Command18 = nullptr;

    bool isEditMode() const;

    // A new contract: code combos, the kind of a kind node (key "$" + ID) when the user
    // holds it, today's dates, a new number and link key, the sub-record tabs off.
    void PrepareNew(const QString& treeKey);
    // Fills the editor from a stored contract, attachments copied into the temp folder
    // (throws "附件加载失败，…" when a copy cannot be written). False when there is none.
    bool LoadPactForm(int pactId);
    // Rebuilds the four sub-record grids from the stored rows of the link key.
    void LoadPactSubGrids(const QString& pactFlag);
    // The main list's row this contract was opened from (the edit writes it back).
    void setGridRow(int row) { m_gridRow = row; }

    void Command1_Click();
    void CurtButton1_Click();
    void CurtButton2_Click();

    // Sub-record commands (frmPactTabs.cpp).
    void newRecord(SubKind kind);
    // The modify button and a double click: both test every right the list needs.
    void openRecord(SubKind kind);
    void deleteRecord(SubKind kind);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* e) override;

private:
    QWidget* buildContractTab();
    QWidget* buildSubTab(SubKind kind, const QString& title, ListGrid*& grid, QPushButton*& add,
                         QPushButton*& modify, QPushButton*& remove, QPushButton*& exit);
    void watchKeys();
    void setBusy(bool busy);
    // Says in the status line when the account holds no contract kind to file under.
    void noteGrantedKinds();
    void writeBackGridRow(const PactRecord& r);
    ListGrid* grid(SubKind kind) const;
    // What a sub-record dialog is handed: new (row -1, tag = link key) or modify.
    SubRecordDialogs::Request request(SubKind kind, const QString& tag, int row) const;

    int m_gridRow = -1;
    bool m_attachmentsListed = false;
};
