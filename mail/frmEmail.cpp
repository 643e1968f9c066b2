/*
 * Dialog for a new sending account, built from six line edits and an enabled check box. On OK the
 * values are checked in order: the address pattern, then the required fields, then
 * SmtpAccountProblem on port and count. Only then does AddSmtpAccount store them. An event filter
 * on the port and count fields lets only digit keys and Delete through. After a save, the account
 * grid given to the constructor is refilled when it is not null, and the dialog is accepted.
 */
#include "frmEmail.h"
#include "MailLoaders.h"
#include "MailStore.h"
#include "MsgService.h"
#include "Pub_Common.h"
#include "RunCommand.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Makes a named line edit capped at 100 characters, optionally prefilled; all six account fields
// are built by it.
QLineEdit* field(QWidget* parent, const char* name, const QString& text = QString())
{
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxLength(100);
    return e;
}
}

frmEmail::frmEmail(ListGrid* accountGrid, QWidget* parent) : QDialog(parent), m_grid(accountGrid)
{
    setObjectName(QStringLiteral("frmEmail"));
    setWindowTitle(QStringLiteral("新增帐号"));
    email = field(this, "email");
    username = field(this, "username");
    pwd = field(this, "pwd");
    pwd->setEchoMode(QLineEdit::Password);
    pwd->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));   // echoes "*"
    // The port starts at 25 and the count at 1, so both required fields begin filled.
    port = field(this, "port", QStringLiteral("25"));
    smtp = field(this, "smtp");
    sl = field(this, "sl", QStringLiteral("1"));
    isqy = new QCheckBox(QStringLiteral("启用"), this);
    isqy->setObjectName(QStringLiteral("isqy"));
    isqy->setChecked(true);
    Label7 = new QLabel(QStringLiteral("指用此帐号发送多少信件后转入下一个帐号发送。"), this);
    Label7->setObjectName(QStringLiteral("Label7"));
    Command2 = new QPushButton(QStringLiteral("确定(&O)"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command3 = new QPushButton(QStringLiteral("取消(&C)"), this);
    Command3->setObjectName(QStringLiteral("Command3"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("邮箱*"), email);
    form->addRow(QStringLiteral("用户名*"), username);
    form->addRow(QStringLiteral("密码*"), pwd);
    form->addRow(QStringLiteral("端口号*"), port);
    form->addRow(QStringLiteral("SMTP*"), smtp);
    form->addRow(QStringLiteral("间隔轮循数*"), sl);
    form->addRow(QString(), Label7);
    form->addRow(QString(), isqy);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Command2);
    buttons->addWidget(Command3);
    auto* v = new QVBoxLayout(this);
    v->addLayout(form);
    v->addLayout(buttons);

    // eventFilter acts only on these two fields; key presses in the others pass through untouched.
    port->installEventFilter(this);
    sl->installEventFilter(this);
    connect(Command2, &QPushButton::clicked, this, Guarded(this, [this] { Command2_Click(); }));
    connect(Command3, &QPushButton::clicked, this, &QDialog::reject);
}

bool frmEmail::eventFilter(QObject* watched, QEvent* event)
{
    // Only digits can be typed into the port and the count; every other character key,
    // Backspace and the blank included, is swallowed with a beep.
    if (event->type() == QEvent::KeyPress && (watched == port || watched == sl)) {
        auto* ke = static_cast<QKeyEvent*>(event);
        const QString t = ke->text();
        // Delete is let through by its key code, and keys with no text (arrows, Home, modifiers)
        // pass because t is empty. Only the first character is tested, so typing 8 passes while a
        // beeps.
        if (ke->key() != Qt::Key_Delete && !t.isEmpty() && !(t.at(0) >= QLatin1Char('0') && t.at(0) <= QLatin1Char('9'))) {
            QApplication::beep();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmEmail::Command2_Click()
{
    // The address is tested before the required-field loop, so a wrong address reports the format
    // message first.
    if (!RegexTest(QString::fromLatin1(EmailPattern), email->text())) {
        Msg::box(EmailFormatText(), Msg::Critical, QString(), this);
        return;
    }
    for (QLineEdit* e : {email, pwd, username, smtp, port, sl}) {
        if (e->text().isEmpty()) {
            Msg::box(QStringLiteral("*为必填项。"), Msg::Critical, QString(), this);
            return;
        }
    }
    // An empty result means the account may be saved; any other text is shown as the error as it
    // stands.
    const QString problem = SmtpAccountProblem(port->text(), sl->text());
    if (!problem.isEmpty()) {
        Msg::box(problem, Msg::Critical, QString(), this);
        return;
    }
    SmtpAccount a;
    a.email = email->text();
    a.username = username->text();
    a.pwd = pwd->text();
    a.port = port->text();
    a.smtp = smtp->text();
    // The count is trimmed before toInt, so " 3" becomes 3; the port is kept as text.
    a.sl = sl->text().trimmed().toInt();
    a.isqy = isqy->isChecked() ? 1 : 0;
    // The returned ID is not used; the grid refill below shows the new row.
    AddSmtpAccount(a);
    Msg::box(QStringLiteral("新增成功。"), Msg::OkOnly, QString(), this);
    if (m_grid) FillSmtpGrid(m_grid);
    accept();
}
