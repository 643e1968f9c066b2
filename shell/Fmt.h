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
// A plain decimal number (blanks around, an exponent allowed) rounded to `places` decimals,
// halves away from zero, written with every digit it keeps and no trailing zeros; a null
// string for anything that is not such a number. No double in between.
QString decimal(const QString& text, int places);
// A money value as a driver hands it back (exact decimal text, a double, an integer) as a
// cell text: the four places the column keeps, every digit, no trailing zeros; "" for Null.
QString money(const QVariant& v);
// A text for a tooltip, shown as it stands: a tooltip takes a text that looks like markup
// (a cell or a file name holding "<font …>") as markup.
QString toolTip(const QString& text);
// A stored value as a cell text: Null gives "", dates and numbers as above. A date-time
// at midnight shows as a date, as the old grids did.
QString cell(const QVariant& v);

// Input: "2026/12/5", "2026-12-05", with or without a time. Invalid when not a date.
QDate parseDate(const QString& text);
QDateTime parseDateTime(const QString& text);
// A plain decimal number (blanks around it allowed); false for anything else.
bool parseNumber(const QString& text, double* out);
}
