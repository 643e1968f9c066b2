/*
 * Dialog that asks for a picture's web address and pastes an img element for it into the mail body
 * editor it was given.
 */
#include "frmImg.h"
#include "MailBodyEdit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

frmImg::frmImg(MailBodyEdit* editor, QWidget* parent) : QDialog(parent), m_editor(editor)
{
    setObjectName(QStringLiteral("frmImg"));
    setWindowTitle(QStringLiteral("插入图片"));
    auto* v = new QVBoxLayout(this);
    v->addWidget(new QLabel(QStringLiteral("请输入图片网址"), this));
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setMinimumWidth(320);
    v->addWidget(Text1);
    Command1 = new QPushButton(QStringLiteral("确定"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setDefault(true);
    v->addWidget(Command1, 0, Qt::AlignRight);
    connect(Command1, &QPushButton::clicked, this, &frmImg::Command1_Click);
}

void frmImg::Command1_Click()
{
    // A blank address leaves the dialog open and inserts nothing.
    if (Text1->text().trimmed().isEmpty()) return;
    // The untrimmed text is escaped for HTML, so a quote cannot end the src attribute early; for
    // example a&b is written as a&amp;b.
    m_editor->pasteHtml(QStringLiteral("<img src=\"%1\" />").arg(Text1->text().toHtmlEscaped()));
    accept();
}
