/*
 * Reduces and reshapes mail HTML. CleanMailHtml strips tags and blanks through RegexReplaceAll to
 * make the text kept in records. MailDocument wraps an editor body in fixed head lines with CR LF
 * ends, and BodyInnerHtml cuts a body's content back out of a whole document.
 */
#include "MailHtml.h"

#include <QHash>
#include <QRegularExpression>

QString RegexReplaceAll(const QString& pattern, const QString& replacement, const QString& source)
{
    if (source.isNull()) return QString(QLatin1String(""));
    // The reduction runs once per recipient in the send loop: compile each pattern once.
    static QHash<QString, QRegularExpression> cache;
    // The pattern text is the key, so each distinct pattern is compiled on its first call only and
    // then kept until the program ends.
    auto it = cache.find(pattern);
    if (it == cache.end())
        it = cache.insert(pattern, QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption));
    QString out = source;
    return out.replace(*it, replacement);
}

QString CleanMailHtml(QString& body)
{
    // Each pattern also takes any longer tag name that begins with its letters, because nothing
    // ends the name and case is ignored: "</?b[^>]*>" removes <BODY> and <br> as well as <b>.
    static const char* const patterns[] = {
        "&#[^>]*;",
        "</?marquee[^>]*>",
        "</?object[^>]*>",
        "</?param[^>]*>",
        "</?embed[^>]*>",
        "</?table[^>]*>",
        " ",
        "</?tr[^>]*>",
        "</?th[^>]*>",
        "</?p[^>]*>",
        "</?a[^>]*>",
        "</?img[^>]*>",
        "</?tbody[^>]*>",
        "</?li[^>]*>",
        "</?span[^>]*>",
        "</?div[^>]*>",
        "</?th[^>]*>",
        "</?td[^>]*>",
        "</?script[^>]*>",
        "(javascript|jscript|vbscript|vbs):",
        "on(mouse|exit|error|click|key)",
        "<\\\\?xml[^>]*>",
        "<\\/?[a-z]+:[^>]*>",
        "</?font[^>]*>",
        "</?b[^>]*>",
        "</?u[^>]*>",
        "</?i[^>]*>",
        "</?strong[^>]*>",
    };
    for (const char* p : patterns) body = RegexReplaceAll(QString::fromLatin1(p), QString(), body);

    // These are matched after every blank is gone, so the META line is spelt without its spaces.
    // Each line goes only together with the CR LF that follows it.
    static const char* const headLines[] = {
        "<HTML>", "</HTML>", "<HEAD>", "</HEAD>",
        "<METANAME=\"GENERATOR\"Content=\"MicrosoftDHTMLEditingControl\">", "<TITLE></TITLE>",
    };
    for (const char* line : headLines)
        body.replace(QString::fromLatin1(line) + QLatin1String("\r\n"), QString(), Qt::CaseSensitive);
    return body;
}

QString MailDocument(const QString& bodyInnerHtml)
{
    QString inner = bodyInnerHtml;
    // CR LF first becomes LF so that the next step cannot double it: "a\r\nb\n" becomes "a\nb\n",
    // then "a\r\nb\r\n".
    inner.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    inner.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    // Empty text stays empty, giving <BODY> and its CR LF followed at once by </BODY>.
    if (!inner.isEmpty() && !inner.endsWith(QLatin1String("\r\n"))) inner += QLatin1String("\r\n");
    return QStringLiteral("<HTML>\r\n<HEAD>\r\n"
                          "<META NAME=\"GENERATOR\" Content=\"Microsoft DHTML Editing Control\">\r\n"
                          "<TITLE></TITLE>\r\n</HEAD>\r\n<BODY>\r\n")
           + inner + QStringLiteral("</BODY>\r\n</HTML>\r\n");
}

QString BodyInnerHtml(const QString& documentHtml)
{
    static const QRegularExpression open(QStringLiteral("<body[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = open.match(documentHtml);
    if (!m.hasMatch()) return documentHtml;
    const qsizetype start = m.capturedEnd();
    // The last closing tag is used, so body text that itself contains "</body" does not cut the
    // result short. When no closing tag follows the opening one, the rest of the document is
    // taken.
    qsizetype end = documentHtml.lastIndexOf(QLatin1String("</body"), -1, Qt::CaseInsensitive);
    if (end < start) end = documentHtml.size();
    QString inner = documentHtml.mid(start, end - start);
    while (inner.startsWith(QLatin1Char('\r')) || inner.startsWith(QLatin1Char('\n'))) inner.remove(0, 1);
    return inner;
}
