#pragma once
#include <QString>

// Every match of pattern in source (case ignored, all matches) replaced; a null source
// counts as empty text.
QString RegexReplaceAll(const QString& pattern, const QString& replacement, const QString& source);

// The text a mail's HTML body is kept and shown as in contact records and the send log:
// a fixed run of tag removals, every blank removed, then the editor's head lines.
// Writes the result back into body and returns it.
QString CleanMailHtml(QString& body);

// The whole document of the mail editor as its callers store and send it: the editor's
// head lines and the body's inner HTML, lines ending in CR LF.
QString MailDocument(const QString& bodyInnerHtml);
// The inner HTML of the body element of a whole document (the document itself when it
// has no body element).
QString BodyInnerHtml(const QString& documentHtml);
