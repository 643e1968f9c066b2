#pragma once
#include <QTextEdit>

// The rich-text editor of a mail body. It hands out its whole document in the shape the
// mail is stored and sent in (MailDocument), without the head, style block and document
// type that Qt writes of its own.
class MailBodyEdit : public QTextEdit {
    Q_OBJECT
public:
    explicit MailBodyEdit(QWidget* parent = nullptr);
    QString documentHtml() const;
    void setDocumentHtml(const QString& html);
    // Pastes HTML at the selection, replacing what is selected.
    void pasteHtml(const QString& html);
    // No text and no picture.
    bool isBlank() const;
};
