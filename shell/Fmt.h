#pragma once
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

// Every value shown in a grid, label or box goes through here, independent of the
// machine's locale: dates as 2026/12/5, date and time as 2026/12/5 9:05:00, numbers in
// plain decimal without thousands separators, trailing zeros or exponent.
namespace Fmt {
QString date(const QDate& d);
QString dateTime(const QDateTime& dt);
// At most 15 significant digits.
QString number(double v);
// A stored value as a cell text: Null gives "", dates and numbers as above. A date-time
// at midnight shows as a date, as the old grids did.
QString cell(const QVariant& v);

// Input: "2026/12/5", "2026-12-05", with or without a time. Invalid when not a date.
QDate parseDate(const QString& text);
QDateTime parseDateTime(const QString& text);
// A plain decimal number (blanks around it allowed); false for anything else.
bool parseNumber(const QString& text, double* out);
}
