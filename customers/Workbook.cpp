/*
 * Turns cell values into display text and sends a file to its reader by its first eight bytes: the
 * compound-document signature to the .xls reader, a zip entry header to the .xlsx reader. Anything
 * else, a file too short included, throws WorkbookError.
 */
#include "Workbook.h"
#include "Fmt.h"

#include <QFile>
#include <cmath>

namespace Workbook {

QString numberText(double value) { return Fmt::number(value); }

QString dateTimeText(const QDateTime& value)
{
    if (!value.isValid()) return {};
    // A value at exactly midnight counts as a plain date and loses its time.
    return value.time() == QTime(0, 0) ? Fmt::date(value.date()) : Fmt::dateTime(value);
}

QString timeText(const QTime& value)
{
    return value.isValid() ? value.toString(QStringLiteral("H:mm:ss")) : QString();
}

QDateTime serialDateTime(double serial, bool date1904)
{
    const QDate epoch = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    // Flooring keeps the fraction of the day non-negative, even for a negative serial.
    const double days = std::floor(serial);
    // Whole seconds, rounded, so 0.99999999 of a day is the next midnight rather than 23:59:59.
    qint64 seconds = std::llround((serial - days) * 86400.0);
    // A fraction that rounds to a full day moves into the day count: 2.999999999 gives 2 days and
    // 86400 seconds, so 3 days and 0 seconds.
    qint64 wholeDays = qint64(days) + seconds / 86400;
    seconds %= 86400;
    return QDateTime(epoch.addDays(wholeDays), QTime(0, 0).addSecs(int(seconds)));
}

Cells readActiveSheet(const QString& path, int columns)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw WorkbookError(QStringLiteral("无法打开文件“%1”：%2").arg(path, f.errorString()));
    const QByteArray head = f.read(8);
    // The file is closed before the chosen reader opens it again by its path.
    f.close();
    static const QByteArray compoundDocument("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    if (head == compoundDocument) return readXls(path, columns);
    if (head.startsWith("PK\x03\x04")) return readXlsx(path, columns);
    throw WorkbookError(QStringLiteral("文件“%1”不是EXCEL工作簿。").arg(path));
}

}
