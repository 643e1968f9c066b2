#pragma once
#include <QDialog>
#include <QString>

class AttachmentList;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The customer editor. Its mode is its caption: "修改往来客户" saves an edit, any other
// caption adds; "查看客户信息" comes with the save button disabled by the opener.
class frmCustomer : public QDialog {
    Q_OBJECT
public:
    explicit frmCustomer(QWidget* parent = nullptr);

    QLineEdit* Text1 = nullptr;    // 客户名称
    QComboBox* Combo1 = nullptr;   // 客户类型
    QComboBox* Combo2 = nullptr;   // 省份
    QLineEdit* Text2 = nullptr;    // 地址
    QLineEdit* Text3 = nullptr;    // 简称
    QLineEdit* Text4 = nullptr;    // 电话
    QLineEdit* Text5 = nullptr;    // 传真
    QLineEdit* Text6 = nullptr;    // 联系人
    QLineEdit* Text7 = nullptr;    // 邮编
    QLineEdit* Text8 = nullptr;    // 邮箱
    QLineEdit* Text9 = nullptr;    // 网站地址
    QLineEdit* Text10 = nullptr;   // 开户行
    QLineEdit* Text11 = nullptr;   // 银行帐号
    QLineEdit* Text12 = nullptr;   // 税务登记号
    QPlainTextEdit* Text13 = nullptr; // 备注
    AttachmentList* ListView1 = nullptr;
    QPushButton* CurtButton1 = nullptr; // 附件 新增
    QPushButton* CurtButton2 = nullptr; // 附件 删除
    QLabel* Label16 = nullptr;     // status line
    QLabel* SaveID = nullptr;      // hidden: the customer's ID once loaded
    QPushButton* Command2 = nullptr; // 确定(&O)
    QPushButton* Command1 = nullptr; // 客户交流(&A)
    QPushButton* Command3 = nullptr; // 取消(&C)

    // Fills the kind and province boxes with nothing chosen (a new customer).
    void FillChoices();
    // Fills the dialog from a stored customer, attachments copied into the temp folder.
    // False (after "没有找到数据。") when there is none; the dialog is then left empty.
    bool LoadCustomerForm(qint64 customerId);
    // The main window's grid row an edit writes back into.
    void setGridRow(int row) { m_gridRow = row; }

    void Command2_Click();
    void Command1_Click();
    void Text9_DblClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool validate();
    void writeBackGridRow();
    void fillKinds(int selected);
    void fillProvinces(const QString& selected);

    int m_gridRow = -1;
    int m_memoLimit = 100;
};

// The web address a double-click opens: http and https addresses as they are, "www…"
// with "http://" before it; empty for anything else (not handed to the system).
QString WebAddressToOpen(const QString& text);

// The add button of the customer panel and the customer row of the edit dispatch.
void OpenCustomerForAdd();
void OpenCustomerForEdit(const QString& id, int row);
