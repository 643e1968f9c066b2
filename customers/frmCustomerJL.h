#pragma once
#include <QDialog>
#include <QString>
#include <QTime>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The contact-record editor. Its mode is its caption: "修改交流信息" saves an edit of the
// record whose ID is the form's tag, any other caption adds a record. The customer box is
// read-only: it is filled by the customer picker or by the opener, with the customer's ID
// as the box's tag.
class frmCustomerJL : public QDialog {
    Q_OBJECT
public:
    explicit frmCustomerJL(QWidget* parent = nullptr);

    static constexpr const char* EditCaption = "修改交流信息";

    QLineEdit* Text2 = nullptr;        // 客户名称 (read-only)
    QPushButton* CurtButton1 = nullptr; // … choose customer
    QPushButton* CurtButton2 = nullptr; // 详细信息
    QComboBox* Combo1 = nullptr;       // 交流方式
    QComboBox* Combo2 = nullptr;       // 重要程度
    QDateEdit* DTPicker2 = nullptr;    // 交流日期
    QPlainTextEdit* Text1 = nullptr;   // 交流内容
    QCheckBox* Check1 = nullptr;       // 是否设置成备忘。系统在
    QDateEdit* DTPicker1 = nullptr;    // reminder day
    QPushButton* Command1 = nullptr;   // 确定(&O)
    QPushButton* Command2 = nullptr;   // 取消(&C)

    // The customer box: name shown, ID (as text, "" for none) in its tag.
    void setCustomer(const QString& name, const QString& idText);
    QString customerTag() const;
    // The edited record's ID (edit mode).
    void setTag(const QString& id) { m_tag = id; }
    QString tag() const { return m_tag; }
    // The main window's grid row an edit writes back into.
    void setGridRow(int row) { m_gridRow = row; }
    // The time of day of the edited record's contact date, kept by the save.
    void setContactTime(const QTime& time) { m_contactTime = time; }

    void Check1_Click();
    void CurtButton1_Click();
    void CurtButton2_Click();
    void Command1_Click();

private:
    void writeBackGridRow();

    QString m_tag;
    int m_gridRow = -1;
    QTime m_contactTime;
};

// The openers: the add command of the contact list, the contact-record row of the edit
// dispatch, and the customer editor's contact button.
void OpenContactForAdd();
// 删除交流信息 on the main window's contact list: the row stays, marked, until the list is loaded again.
void DeleteContactRecordCommand();
void OpenContactForEdit(const QString& id, int row);
void OpenContactForCustomer(QWidget* parent, qint64 customerId, const QString& customerName);
