/*
 * Lets the signed-in user change their own password using three boxes that accept only letters and
 * digits, plus one save handler that checks them in a fixed order before storing the new password.
 * The constructor builds the boxes in a loop whose label list and name list must stay in the same
 * order. FormParts::finish wires the OK button to Command1_Click.
 */
#include "frmMdyPwd.h"
#include "AdminStore.h"
#include "EditKeys.h"
#include "FormParts.h"
#include "Mod_Main.h"
#include "MsgService.h"
#include "Passwords.h"
#include "RunCommand.h"
#include "Session.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

frmMdyPwd::frmMdyPwd(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmMdyPwd"));
    setWindowTitle(QStringLiteral("修改密码"));
    auto* form = new QGridLayout;
    // Each pair holds the label text and the address of the member to fill, so the loop can store
    // each created box straight into Text1, Text2 or Text3.
    const QList<QPair<const char*, QLineEdit**>> boxes = {{"原密码", &Text1}, {"新密码", &Text2}, {"再输入一遍", &Text3}};
    for (int r = 0; r < boxes.size(); ++r) {
        // Indexed by the same row as boxes, so a row added to boxes needs a name added here at the
        // same position.
        static const char* const names[] = {"Text1", "Text2", "Text3"};
        QLineEdit* e = FormParts::lineBox(this, names[r], 25, true);
        EditKeys::lettersAndDigits(e);
        *boxes[r].second = e;
        form->addWidget(new QLabel(QString::fromUtf8(boxes[r].first), this), r, 0);
        form->addWidget(e, r, 1);
    }
    FormParts::finish(this, form, Command1, Command2, [this] { Command1_Click(); }, false);
    setMinimumWidth(300);
}

void frmMdyPwd::Command1_Click()
{
    // Each refusal shows a critical box and returns, leaving the dialog open so the user can
    // correct the input.
    auto refuse = [this](const QString& text) { Msg::box(text, Msg::Critical, AppTitle, this); };
    const QString fresh = Text2->text().trimmed();
    if (Text1->text().trimmed().isEmpty() || fresh.isEmpty() || Text3->text().trimmed().isEmpty())
        return refuse(QStringLiteral("密码不能为空。"));
    // Checked against the stored hash: a remembered sign-in typed no password at all.
    if (!AdminStore::passwordMatches(UserCode, Text1->text())) return refuse(QStringLiteral("原始密码错误，请重新输入。"));
    // Both texts are trimmed before comparing, so "abc" and "abc " count as the same new password,
    // and the trimmed one is stored.
    if (fresh != Text3->text().trimmed()) return refuse(QStringLiteral("两次密码输入不匹配。"));
    if (!AdminStore::setPassword(UserCode, fresh)) return refuse(QStringLiteral("密码不能为空。"));
    // The session copy changes only after the store accepted the new password, and it is kept in
    // the form ReducedPassword gives.
    UserPwd = ReducedPassword(fresh);
    Msg::box(QStringLiteral("密码修改成功。"), Msg::OkOnly | Msg::Question, AppTitle, this);
    accept();
}
