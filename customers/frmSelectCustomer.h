#pragma once
#include "CustomerServices.h"
#include "Db.h"
#include <QDialog>
#include <optional>

class ListGrid;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// The customer picker: the visible customers, 50 a page on the page kept for the session,
// with a field search whose condition lasts as long as the picker is open.
class frmSelectCustomer : public QDialog {
    Q_OBJECT
public:
    explicit frmSelectCustomer(QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;        // 查找客户名称
    QComboBox* Combo1 = nullptr;     // field captions
    QListWidget* List1 = nullptr;    // hidden: the column expression of each caption
    QLabel* Label3 = nullptr;        // "="
    QLineEdit* Text1 = nullptr;
    QPushButton* CurtButton2 = nullptr; // 查找
    ListGrid* VS1 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label2 = nullptr;        // status
    QFrame* PicPageList = nullptr;
    QPushButton* CurtButton45 = nullptr; // 上一页
    QPushButton* CurtButton47 = nullptr; // 下一页
    QPushButton* CurtButton49 = nullptr; // 跳转

    // One page (CustomerPickerPage, clamped and written back) of the customers matching where.
    void FillSelectCustomerGrid(const SqlFilter& where);
    void CurtButton2_Click();
    void CurtButton45_Click();
    void CurtButton47_Click();
    void CurtButton49_Click();
    void VS1_DblClick();

    const SqlFilter& pickerFilter() const { return m_filter; }
    std::optional<PickedCustomer> chosen() const { return m_chosen; }

private:
    SqlFilter m_filter;
    std::optional<PickedCustomer> m_chosen;
};
