#pragma once
#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

// The customer search: narrows the main window's customer list to the customers whose
// chosen field contains a text (kept as the list's filter), or shows all once.
class frmSearchCus : public QDialog {
    Q_OBJECT
public:
    explicit frmSearchCus(QWidget* parent = nullptr);

    QRadioButton* Option1[2] = {};   // objectNames Option1_0 (show all), Option1_1 (condition)
    QComboBox* Combo1 = nullptr;     // field captions
    QListWidget* List1 = nullptr;    // hidden: the column expression of each caption
    QLabel* Label1 = nullptr;        // "="
    QLineEdit* Text1 = nullptr;
    QPushButton* Command2 = nullptr; // 确定(&O)
    QPushButton* Command3 = nullptr; // 取消(&C)

    void addField(const QString& caption, const QString& expression);
    void Option1_Click(int index);
    void Command2_Click();

protected:
    // The runs of Command2: show all once, or search the field's column for the text (false
    // when the column cannot be searched). Both fill the main window's list.
    virtual void showAll();
    virtual bool search(const QString& column, const QString& text);
};
