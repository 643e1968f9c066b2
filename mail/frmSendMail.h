#pragma once
#include "HtmlMailSender.h"

#include <QDialog>

class ListGrid;
class MailBodyEdit;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
struct MailTask;
class MailSendRun;

// The mass e-mail window: one HTML mail written on the first tab goes to every entry of
// the recipient text, one message each, through the pool of sending accounts kept on the
// second tab. Every attempt is logged, so a stopped task continues where it stopped.
class frmSendMail : public QDialog {
    Q_OBJECT
public:
    explicit frmSendMail(QWidget* parent = nullptr);
    ~frmSendMail() override;

    // The command-bar tool: no recipients, no resume offer.
    static void ShowFromCommandBar();
    // The customer panel's button: the resume offer of the oldest unfinished task, else
    // the selected customers of the main window's list as recipients.
    static void ShowFromCustomerList();

    // Sends the mail: flag 0 writes a new task, 1 continues the task given.
    void Mail_process(int flag, int taskId);
    // Fills the window from a task to continue (txtFlag "1").
    void loadTask(const MailTask& task);

    QTabWidget* SSTab1;
    // First tab
    QComboBox* Combo1;        // sender name
    QLineEdit* Text2;         // recipients
    QLineEdit* Text1;         // subject
    MailBodyEdit* DHTMLEdit1; // body
    QPlainTextEdit* Text4;    // body source, hidden at first
    QLineEdit* Text3;         // attachment path
    QPushButton* CurtButton5; // 选择文件
    QPushButton* CurtButton11;// 清除
    QPushButton* CurtButton6; // 选择收件人
    QPushButton* CurtButton1; // 插入图片
    QPushButton* CurtButton2; // 源码 / 设计
    QPushButton* CurtButton3; // 添加发件人
    QPushButton* CurtButton4; // 插入姓名
    QCheckBox* Check1;
    // Second tab
    QLabel* Label7;
    QLabel* Label6;
    ListGrid* VS1;
    QPushButton* CurtButton7; // 新增帐号
    QPushButton* CurtButton8; // 删除帐号
    QPushButton* CurtButton9; // 验证帐号
    QPushButton* CurtButton10;// 启用/不启用
    QPushButton* CurtButton12;
    QPushButton* CurtButton13;
    // Below the tabs
    QProgressBar* ProgressBar1;
    QLabel* Label8;
    QPushButton* Command1;    // 发送记录
    QPushButton* Command2;    // 发送
    QPushButton* Command3;    // 取消
    QLabel* txtFlag;          // hidden: "1" = the next send continues txttaskID
    QLabel* txttaskID;        // hidden

    bool IsSending = false;
    // Each message's exchange with its time limits (tests shorten them).
    HtmlMailSender mailSender;

public slots:
    void reject() override;

private:
    void Command2_Click();
    void Command3_Click();
    void CurtButton2_Click();
    void CurtButton7_Click();
    void CurtButton8_Click();
    void CurtButton9_Click();
    void CurtButton10_Click();
    bool askStop();
    bool m_loopRunning = false;
    MailSendRun* m_run = nullptr;   // while a send runs
};
