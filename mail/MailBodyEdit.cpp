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
    // Qt reads a carriage return between blocks as a blank of the text before it.
    QString text = html;
    setHtml(text.replace(QLatin1String("\r\n"), QLatin1String("\n")));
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
