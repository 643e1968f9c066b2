#include "MailBodyEdit.h"
#include "MailHtml.h"

#include <QTextCursor>
#include <QTextDocument>

MailBodyEdit::MailBodyEdit(QWidget* parent) : QTextEdit(parent)
{
    setAcceptRichText(true);
}

QString MailBodyEdit::documentHtml() const
{
    return MailDocument(BodyInnerHtml(document()->toHtml()));
}

void MailBodyEdit::setDocumentHtml(const QString& html)
{
    setHtml(html);
}

void MailBodyEdit::pasteHtml(const QString& html)
{
    QTextCursor c = textCursor();
    c.insertHtml(html);
    setTextCursor(c);
}

bool MailBodyEdit::isBlank() const
{
    return document()->isEmpty();
}
