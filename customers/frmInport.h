#pragma once
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// The customer import: every filled row of a workbook's active sheet becomes a customer of
// the signed-in user, all or nothing. Closing the window during an import cancels it.
class frmInport : public QDialog {
    Q_OBJECT
public:
    explicit frmInport(QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;          // 请选择EXCEL文件
    QLineEdit* Text1 = nullptr;        // workbook path
    QPushButton* CurtButton1 = nullptr; // 选择
    QPushButton* Command1 = nullptr;   // 开始导入
    QLabel* Label4 = nullptr;          // progress text, empty at rest
    QLabel* Label2 = nullptr;          // 往来客户的导入文件请按范例文件创建
    QLabel* Label3 = nullptr;          // 打开范例文件 (link)

    // Rows between two looks at the window (repaint, close) while importing.
    static constexpr int ProgressEvery = 200;

    void CurtButton1_Click();
    void Command1_Click();
    void Label3_Click();
    bool importing() const { return m_importing; }

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void backToRest();
    // The file a path names, the same however it is written.
    static QString sameFile(const QString& path);

    bool m_importing = false;
    QString m_mayBeStored;   // a file whose import may have been stored
    bool m_cancel = false;
};

// The import button of the customer panel.
void OpenCustomerImport();
