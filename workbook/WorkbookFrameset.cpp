// A workbook's frame page, as Excel saves a workbook of several sheets as a web page: which
// sheet's page opens, and the workbook's date system.
#include "WorkbookPageScan.h"
#include "WorkbookTextFile.h"

#include <QRegularExpression>

namespace Workbook {

namespace {

// A workbook's frame page names its sheets in its head, a few lines each.
constexpr qsizetype MaxFramesetChars = qsizetype(4) << 20;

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
    for (auto it = source.globalMatch(text); it.hasNext();) sources << it.next().captured(1);
    if (!sources.isEmpty()) {
        const QRegularExpressionMatch m = active.match(text);
        out.activeSheet = sources.value(m.hasMatch() ? m.captured(1).toInt() : 0, sources.first());
    } else {
        QString first;
        for (auto it = frame.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            if (m.captured(0).contains(QLatin1String("frSheet"), Qt::CaseInsensitive)) {
                first = m.captured(1);
                break;
            }
            if (first.isEmpty()) first = m.captured(1);
        }
        out.activeSheet = first;
    }
    out.activeSheet = out.activeSheet.trimmed().replace(QLatin1String("&amp;"), QLatin1String("&"));
    return out;
}

}
