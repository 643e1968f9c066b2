#include "Workbook.h"
#include "Fmt.h"

#include <QFile>
#include <QHash>
#include <cmath>

namespace Workbook {

QString numberText(double value) { return Fmt::number(value); }

QString dateTimeText(const QDateTime& value)
{
    if (!value.isValid()) return {};
    return value.time() == QTime(0, 0) ? Fmt::date(value.date()) : Fmt::dateTime(value);
}

QString timeText(const QTime& value)
{
    return value.isValid() ? value.toString(QStringLiteral("H:mm:ss")) : QString();
}

QString booleanText(bool value) { return value ? QStringLiteral("TRUE") : QStringLiteral("FALSE"); }

QString textFormulaValue(const QString& field)
{
    if (field.size() < 3 || !field.startsWith(QLatin1String("=\"")) || !field.endsWith(u'"')) return field;
    const QStringView literal = QStringView(field).sliced(2, field.size() - 3);
    QString text;
    text.reserve(literal.size());
    for (qsizetype i = 0; i < literal.size(); ++i) {
        if (literal.at(i) == u'"' && (++i == literal.size() || literal.at(i) != u'"')) return field;
        text += literal.at(i);
    }
    return text;
}

QString valueText(double value, ValueKind kind, bool date1904)
{
    if (kind == ValueKind::Number) return numberText(value);
    // The format only says the number is a date-time; what it holds is the value's own: a
    // day without its time, a time of day without a day, else both. Only 1899-12-30, where
    // date-times count from, is no day, whatever the file counts from: in the 1904 system
    // day 0 is 1904-01-01, a day. A number that is no date keeps its number.
    const QDateTime when = serialDateTime(value, date1904);
    if (!when.isValid()) return numberText(value);
    if (when.date() == QDate(1899, 12, 30)) return timeText(when.time());
    return dateTimeText(when);
}

QDateTime serialDateTime(double serial, bool date1904)
{
    const QDate epoch = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    // A spreadsheet shows no date before its first day or after 9999-12-31.
    const qint64 lastDay = epoch.daysTo(QDate(9999, 12, 31));
    if (!std::isfinite(serial) || serial < 0 || serial >= double(lastDay + 1)) return {};
    const double days = std::floor(serial);
    // Whole seconds, rounded, so 0.99999999 of a day is the next midnight rather than
    // 23:59:59; but the last day's last instant stays on it.
    qint64 seconds = std::llround((serial - days) * 86400.0);
    qint64 wholeDays = qint64(days) + seconds / 86400;
    seconds %= 86400;
    if (wholeDays > lastDay) {
        wholeDays = lastDay;
        seconds = 86399;
    }
    // In no zone of this machine's: a clock change's missing hour is a time like any other.
    return QDateTime(epoch.addDays(wholeDays), QTime(0, 0).addSecs(int(seconds)), Qt::UTC);
}

double isoSerial(const QString& text, bool date1904, bool* ok)
{
    // The time as written: a zone or offset does not move it, nor a clock change of this
    // machine's zone (a date-time without an offset is read as one in UTC, not as local time).
    const qsizetype t = text.indexOf(QLatin1Char('T'));
    const bool offset = t >= 0 && (text.endsWith(QLatin1Char('Z')) || text.indexOf(QLatin1Char('+'), t) > 0 || text.indexOf(QLatin1Char('-'), t) > 0);
    QDateTime when = t >= 0 ? QDateTime::fromString(offset ? text : text + QLatin1Char('Z'), Qt::ISODateWithMs)
                            : QDateTime(QDate::fromString(text, Qt::ISODate), QTime(0, 0), Qt::UTC);
    if (!when.isValid()) when = QDateTime(QDate(1899, 12, 30), QTime::fromString(text, Qt::ISODateWithMs), Qt::UTC);
    const QDate epoch = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    // Excel writes a time of day on its day 0, which it counts as 1900-01-00: 1899-12-31.
    if (!date1904 && when.date() == QDate(1899, 12, 31)) when.setDate(epoch);
    const double serial = double(epoch.daysTo(when.date())) + when.time().msecsSinceStartOfDay() / 86400000.0;
    *ok = when.isValid() && serial >= 0;
    return *ok ? serial : 0;
}

QString namedFormatCode(const QString& format)
{
    static const QHash<QString, QString> named = {
        {QStringLiteral("General Number"), QStringLiteral("General")},
        {QStringLiteral("General Date"), QStringLiteral("yyyy/m/d h:mm")},
        {QStringLiteral("Long Date"), QStringLiteral("yyyy\"年\"m\"月\"d\"日\"")},
        {QStringLiteral("Medium Date"), QStringLiteral("dd-mmm-yy")},
        {QStringLiteral("Short Date"), QStringLiteral("yyyy/m/d")},
        {QStringLiteral("Long Time"), QStringLiteral("h:mm:ss")},
        {QStringLiteral("Medium Time"), QStringLiteral("h:mm AM/PM")},
        {QStringLiteral("Short Time"), QStringLiteral("h:mm")},
        {QStringLiteral("Currency"), QStringLiteral("#,##0.00")},
        {QStringLiteral("Euro Currency"), QStringLiteral("#,##0.00")},
        {QStringLiteral("Fixed"), QStringLiteral("0.00")},
        {QStringLiteral("Standard"), QStringLiteral("#,##0.00")},
        {QStringLiteral("Percent"), QStringLiteral("0.00%")},
        {QStringLiteral("Scientific"), QStringLiteral("0.00E+00")},
        {QStringLiteral("Yes/No"), QStringLiteral("\"Yes\";\"Yes\";\"No\"")},
        {QStringLiteral("True/False"), QStringLiteral("\"True\";\"True\";\"False\"")},
        {QStringLiteral("On/Off"), QStringLiteral("\"On\";\"On\";\"Off\"")},
    };
    if (format.isEmpty()) return QStringLiteral("General");
    return named.value(format, format);
}

ValueKind formatKind(int id, const QString& code)
{
    // A format the file defines decides by its code, even under a built-in date's ID
    // (gnumeric numbers its own formats from 50).
    if (code.isEmpty()) {
        if ((id >= 14 && id <= 17) || id == 22 || (id >= 27 && id <= 31) || id == 36 || (id >= 50 && id <= 54) ||
            id == 57 || id == 58)
            return ValueKind::Date;
        if ((id >= 18 && id <= 21) || (id >= 32 && id <= 35) || (id >= 45 && id <= 47) || id == 55 || id == 56)
            return ValueKind::Time;
        return ValueKind::Number;
    }
    // Only the first section counts; quoted text, escaped characters, the exponent of a
    // scientific format (E+, E-) and [..] blocks other than elapsed time are not date codes.
    // Chinese Excel's weekday (aaa 二, aaaa 星期二) is a date code; a or aa alone is not.
    QString letters;
    bool quoted = false;
    int weekdayRun = 0;
    bool weekday = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar ch = code.at(i);
        weekdayRun = !quoted && ch.toLower() == QLatin1Char('a') ? weekdayRun + 1 : 0;
        weekday = weekday || weekdayRun >= 3;
        if (quoted) {
            quoted = ch != QLatin1Char('"');
        } else if (ch == QLatin1Char('"')) {
            quoted = true;
        } else if (ch == QLatin1Char('\\') || ch == QLatin1Char('_') || ch == QLatin1Char('*')) {
            ++i;
        } else if (ch == QLatin1Char('[')) {
            const qsizetype close = code.indexOf(QLatin1Char(']'), i);
            const QString block = code.mid(i + 1, close < 0 ? -1 : close - i - 1).toLower();
            if (block == QLatin1String("h") || block == QLatin1String("hh") || block == QLatin1String("m") ||
                block == QLatin1String("mm") || block == QLatin1String("s") || block == QLatin1String("ss"))
                letters += QLatin1Char('h');
            if (close < 0) break;
            i = close;
        } else if (ch == QLatin1Char(';')) {
            break;
        } else if ((ch == QLatin1Char('e') || ch == QLatin1Char('E')) && i + 1 < code.size() &&
                   (code.at(i + 1) == QLatin1Char('+') || code.at(i + 1) == QLatin1Char('-'))) {
            ++i;
        } else {
            letters += ch.toLower();
        }
    }
    if (letters.contains(QLatin1String("general"))) return ValueKind::Number;
    const bool date = weekday || letters.contains(QLatin1Char('y')) || letters.contains(QLatin1Char('d')) ||
                      letters.contains(QLatin1Char('e'));
    const bool time = letters.contains(QLatin1Char('h')) || letters.contains(QLatin1Char('s'));
    if (date) return ValueKind::Date;
    if (time) return ValueKind::Time;
    return letters.contains(QLatin1Char('m')) ? ValueKind::Date : ValueKind::Number;
}

WorkbookError beyondLimit(const QString& path, const char* what, int limit)
{
    return WorkbookError(QStringLiteral("无法读取EXCEL文件“%1”：%2号超出了工作表的最大%2数%3。")
                             .arg(path, QString::fromUtf8(what)).arg(limit));
}

WorkbookError notWorkbook(const QString& path)
{
    return WorkbookError(QStringLiteral("文件“%1”不是EXCEL工作簿。").arg(path));
}

WorkbookError cannotOpen(const QString& path, const QString& why)
{
    return WorkbookError(QStringLiteral("无法打开文件“%1”：%2").arg(path, why));
}

WorkbookError noSheets(const QString& path)
{
    return WorkbookError(QStringLiteral("无法读取EXCEL文件“%1”：工作簿中没有工作表。").arg(path));
}

bool isCompoundDocument(const QByteArray& head)
{
    return head.startsWith(QByteArrayView("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
}

WorkbookError chartSheet(const QString& path)
{
    return WorkbookError(QStringLiteral("无法读取EXCEL文件“%1”：当前工作表是图表，没有可导入的单元格。").arg(path));
}

WorkbookError tooLong(const QString& path)
{
    return WorkbookError(QStringLiteral("无法读取EXCEL文件“%1”：文件中有超长的内容。").arg(path));
}

void readActiveSheet(const QString& path, int columns, const RowSink& sink)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw cannotOpen(path, f.errorString());
    const QByteArray head = f.read(64 * 1024);
    f.close();
    // The heading is held back until a second row comes: only the heading can be a row
    // without any value, and a sheet of nothing else has no rows.
    int rows = 0;
    QStringList heading;
    auto counted = [&](const QStringList& row) {
        if (++rows == 1) {
            heading = row;
            return;
        }
        if (rows == 2) sink(heading);
        sink(row);
    };
    // By content, the binary formats first; then what Excel also opens as a sheet: a single-file
    // web page, Excel's XML workbook, a web page's table, and last plain text.
    if (isCompoundDocument(head)) readXls(path, columns, counted);
    else if (head.startsWith("PK\x03\x04")) readXlsx(path, columns, counted);
    else if (isBiffStream(head)) readXls(path, columns, counted);
    else if (looksLikeMht(head)) readMht(path, columns, counted);
    else if (looksLikeXml2003(head)) readXml2003(path, columns, counted);
    else if (looksLikeHtml(head)) readHtml(path, columns, counted);
    else if (looksLikeText(head)) readText(path, columns, counted);
    else throw notWorkbook(path);
    if (rows == 1 && heading != QStringList(columns, QString())) sink(heading);
}

Cells readActiveSheet(const QString& path, int columns)
{
    Cells out;
    readActiveSheet(path, columns, [&out](const QStringList& row) { out << row; });
    return out;
}

}
