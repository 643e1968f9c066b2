#pragma once
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <stdexcept>

// A workbook that cannot be read; message() is the description the user sees.
class WorkbookError : public std::runtime_error {
public:
    explicit WorkbookError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }
private:
    QString m_message;
};

// Reading the cells of an Excel workbook as text, without Excel: FreeXL for the binary
// .xls format, the zip package with its XML parts for .xlsx.
namespace Workbook {

// One sheet as text: rows from row 1 down to the last row that holds a value, each row
// with exactly the asked number of cells (A, B, ...); an empty cell is "".
using Cells = QList<QStringList>;

// The sheet the workbook stored as active (else the first), read by the file's content,
// not its name. Throws WorkbookError.
Cells readActiveSheet(const QString& path, int columns);
Cells readXls(const QString& path, int columns);
Cells readXlsx(const QString& path, int columns);

// How a cell value becomes text: a number in plain decimal, a date in the short date form
// (with its time when it has one), a time of day as H:mm:ss, text as it stands.
QString numberText(double value);
QString dateTimeText(const QDateTime& value);
QString timeText(const QTime& value);
// A date serial of the workbook (days since 1899-12-30, or since 1904-01-01 in the 1904
// system) as a date, a date with time, or a time of day.
QDateTime serialDateTime(double serial, bool date1904);

// The index of the active sheet recorded in an .xls file's window record (0 when the file
// records none or cannot be walked).
int xlsActiveSheet(const QByteArray& file);

}
