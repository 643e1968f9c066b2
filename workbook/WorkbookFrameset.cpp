// A workbook's frame page, as Excel saves a workbook of several sheets as a web page: which
// sheet's page opens, and the workbook's date system.
#include "WorkbookPageScan.h"
#include "WorkbookTextFile.h"

#include <QRegularExpression>
#include <libxml/HTMLparser.h>

namespace Workbook {

namespace {

// A workbook's frame page names its sheets in its head, a few lines each.
constexpr qsizetype MaxFramesetChars = qsizetype(4) << 20;

// The character of the reference at `at` (just past an '&'), `at` moved past it and its ';';
// 0 for none: by number, decimal or hexadecimal, U+FFFD for a number that is no character; by
// a name HTML 4 gives it (as libxml2 decodes the values of the tags it reads), with its ';'.
char32_t characterReference(QStringView raw, qsizetype* at)
{
    qsizetype i = *at;
    char32_t code = 0;
    if (i < raw.size() && raw.at(i) == u'#') {
        const int base = i + 1 < raw.size() && raw.at(i + 1).toLower() == u'x' ? 16 : 10;
        i += base == 16 ? 2 : 1;
        const qsizetype digits = i;
        for (; i < raw.size(); ++i) {
            const char16_t c = raw.at(i).toLower().unicode();
            const int d = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10 : base;
            if (d >= base) break;
            code = qMin<char32_t>(code * base + char32_t(d), 0x110000);
        }
        if (i == digits) return 0;
        if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
    } else {
        while (i < raw.size() && raw.at(i).unicode() < 128 && raw.at(i).isLetterOrNumber()) ++i;
        if (i == *at || i == raw.size() || raw.at(i) != u';') return 0;
        const QByteArray name = raw.sliced(*at, i - *at).toLatin1();
        const htmlEntityDesc* entity = htmlEntityLookup(reinterpret_cast<const xmlChar*>(name.constData()));
        if (!entity) return 0;
        code = entity->value;
    }
    *at = i < raw.size() && raw.at(i) == u';' ? i + 1 : i;
    return code;
}

// An attribute's value as HTML decodes it: its character references as their characters, any
// other '&' as it stands.
QString attributeValue(QStringView raw)
{
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        qsizetype next = i + 1;
        const char32_t code = raw.at(i) == u'&' ? characterReference(raw, &next) : 0;
        if (code == 0) {
            out += raw.at(i);
            continue;
        }
        out += QString::fromUcs4(&code, 1);
        i = next - 1;
    }
    return out;
}

} // namespace

bool countsFrom1904(QByteArrayView text)
{
    const qsizetype workbook = text.indexOf("<x:ExcelWorkbook");
    return workbook >= 0 && text.indexOf("<x:Date1904", workbook) >= 0;
}

Frameset readFrameset(TextFile& file, QByteArrayView charset)
{
    static const QRegularExpression frameset(QStringLiteral("<frameset[\\s>]|<meta\\s+name=\"?Excel Workbook Frameset"),
                                             QRegularExpression::CaseInsensitiveOption);
    if (!frameset.match(QString::fromLatin1(file.head())).hasMatch()) return {};
    file.decode(charset.isEmpty() ? QByteArrayView(declaredEncoding(file.head())) : charset);
    QString text, block;
    while (text.size() < MaxFramesetChars && file.next(block)) text += block;

    static const QRegularExpression source(QStringLiteral(R"re(<x:WorksheetSource\s[^>]*?HRef\s*=\s*"([^"]*)")re"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression active(QStringLiteral(R"(<x:ActiveSheet>\s*(\d{1,9})\s*</x:ActiveSheet>)"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression frame(QStringLiteral(R"re(<frame\s[^>]*?\bsrc\s*=\s*"?([^"\s>]+)[^>]*>)re"),
                                          QRegularExpression::CaseInsensitiveOption);
    Frameset out;
    out.date1904 = countsFrom1904(text.toUtf8());
    QStringList sources;
    for (auto it = source.globalMatch(text); it.hasNext();) sources << attributeValue(it.next().capturedView(1));
    if (!sources.isEmpty()) {
        const QRegularExpressionMatch m = active.match(text);
        out.activeSheet = sources.value(m.hasMatch() ? m.captured(1).toInt() : 0, sources.first());
    } else {
        QString first;
        for (auto it = frame.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            if (m.captured(0).contains(QLatin1String("frSheet"), Qt::CaseInsensitive)) {
                first = attributeValue(m.capturedView(1));
                break;
            }
            if (first.isEmpty()) first = attributeValue(m.capturedView(1));
        }
        out.activeSheet = first;
    }
    out.activeSheet = out.activeSheet.trimmed();
    return out;
}

}
