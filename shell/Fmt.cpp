/*
 * Turns database values into grid text and reads what the user types, with no locale involved.
 * Dates are written as y/m/d with an optional h:mm:ss. Doubles keep fifteen significant digits,
 * and decimal strings are rounded to a given number of places working on their digits, so that
 * binary noise never appears. Stamp holds a parsed date and time, filled either by storedStamp,
 * which takes the strict stored form SQLite hands back as text, or by typedStamp, which takes the
 * looser form a user types. cell, money and the parse functions are built on these pieces.
 */
#include "Fmt.h"

#include <QLocale>
#include <QRegularExpression>
#include <charconv>
#include <cmath>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// Dates and times are written digit by digit: a grid of 200,000 rows formats a million
// of them, and QString::arg or a local-time QDateTime per cell costs more than the query.
void put(QChar*& p, int v, int minDigits = 1)
{
    char16_t buf[12];
    int n = 0;
    // Unsigned negation gives the magnitude even for INT_MIN, whose negation as an int would
    // overflow.
    unsigned u = v < 0 ? 0u - unsigned(v) : unsigned(v);
    do {
        buf[n++] = char16_t(u'0' + u % 10);
        u /= 10;
    } while (u);
    while (n < minDigits) buf[n++] = u'0';
    if (v < 0) *p++ = u'-';
    while (n) *p++ = buf[--n];
}

QString dateText(int y, int m, int d, const int* hms)
{
    QChar buf[40];
    QChar* p = buf;
    // Year, month, day and hour are unpadded, while minutes and seconds always get two digits:
    // 2026, 12, 5 at 9:05:07 gives "2026/12/5 9:05:07".
    put(p, y);
    *p++ = u'/';
    put(p, m);
    *p++ = u'/';
    put(p, d);
    if (hms) {
        *p++ = u' ';
        put(p, hms[0]);
        *p++ = u':';
        put(p, hms[1], 2);
        *p++ = u':';
        put(p, hms[2], 2);
    }
    return QString(buf, p - buf);
}

bool isDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }
// Space plus the codes 9 to 13: tab, line feed, vertical tab, form feed and carriage return.
bool isBlank(QChar c) { return c == u' ' || (c.unicode() >= 9 && c.unicode() <= 13); }

// minDigits to maxDigits ASCII digits at i; -1 when there are fewer.
int readDigits(QStringView s, qsizetype& i, int minDigits, int maxDigits)
{
    int v = 0, n = 0;
    // Stops at maxDigits and leaves any further digits for the caller: "123" with a maximum of 2
    // reads 12.
    while (i < s.size() && n < maxDigits && isDigit(s[i])) {
        v = v * 10 + (s[i].unicode() - '0');
        ++i;
        ++n;
    }
    return n >= minDigits ? v : -1;
}

struct Stamp {
    int y = 0, m = 0, d = 0;
    int hms[3] = {0, 0, 0};
    bool valid() const
    {
        return QDate::isValid(y, m, d) && QTime::isValid(hms[0], hms[1], hms[2]);
    }
    // Midnight gives the date alone: 2026-12-05 00:00:00 becomes "2026/12/5".
    QString cellText() const { return dateText(y, m, d, hms[0] || hms[1] || hms[2] ? hms : nullptr); }
};

// "9:05", "09:05:07", "09:05:07.123" (the fraction is read and dropped); the hour has
// hourDigits or two digits.
bool readTime(QStringView s, qsizetype& i, int hourDigits, Stamp* out)
{
    // An hourDigits of 1 accepts "9:05", while 2 requires "09:05".
    out->hms[0] = readDigits(s, i, hourDigits, 2);
    if (out->hms[0] < 0 || i >= s.size() || s[i] != u':') return false;
    ++i;
    out->hms[1] = readDigits(s, i, 2, 2);
    if (out->hms[1] < 0) return false;
    if (i < s.size() && s[i] == u':') {
        ++i;
        out->hms[2] = readDigits(s, i, 2, 2);
        if (out->hms[2] < 0) return false;
        if (i < s.size() && s[i] == u'.') {
            ++i;
            // Any number of fraction digits is accepted, at least one; their value is not used.
            if (readDigits(s, i, 1, INT_MAX) < 0) return false;
        }
    }
    return true;
}

// The form the databases store: "2026-12-05", optionally with " 09:05" or "T09:05:00.123".
bool storedStamp(QStringView s, Stamp* out)
{
    // Length and dash positions are checked before reading, so "2026-1-5" fails here.
    if (s.size() < 10 || s[4] != u'-' || s[7] != u'-') return false;
    qsizetype i = 0;
    out->y = readDigits(s, i, 4, 4);
    // Skips the dash the check above found.
    ++i;
    out->m = readDigits(s, i, 2, 2);
    ++i;
    out->d = readDigits(s, i, 2, 2);
    if (out->y < 0 || out->m < 0 || out->d < 0) return false;
    // A date alone keeps its time at 0:00:00.
    if (i == s.size()) return true;
    if (s[i] != u' ' && s[i] != u'T') return false;
    ++i;
    if (!readTime(s, i, 2, out)) return false;
    // Anything after the time, such as a zone "+01", rejects the whole text.
    return i == s.size();
}

// What a user types: blanks around, "-", "/" or "." between the parts, one- or two-digit
// month and day, an optional time after blanks or "T".
bool typedStamp(QStringView s, Stamp* out)
{
    qsizetype i = 0;
    while (i < s.size() && isBlank(s[i])) ++i;
    auto sep = [&] {
        // The two separators may differ: "2026/12.5" is read.
        if (i < s.size() && (s[i] == u'-' || s[i] == u'/' || s[i] == u'.')) return ++i, true;
        return false;
    };
    out->y = readDigits(s, i, 4, 4);
    if (out->y < 0 || !sep()) return false;
    out->m = readDigits(s, i, 1, 2);
    if (out->m < 0 || !sep()) return false;
    out->d = readDigits(s, i, 1, 2);
    if (out->d < 0) return false;
    qsizetype t = i;
    while (t < s.size() && (s[t] == u' ' || s[t] == u'T')) ++t;
    // A time is read only when digits follow the blanks or the T; "2026-12-5 x" then fails at the
    // final end check.
    if (t > i && t < s.size() && isDigit(s[t])) {
        i = t;
        if (!readTime(s, i, 1, out)) return false;
    }
    while (i < s.size() && isBlank(s[i])) ++i;
    return i == s.size();
}

} // namespace

// An invalid date gives a null string, which is shown as an empty cell.
QString Fmt::date(const QDate& d)
{
    return d.isValid() ? dateText(d.year(), d.month(), d.day(), nullptr) : QString();
}

QString Fmt::dateTime(const QDateTime& dt)
{
    if (!dt.isValid()) return {};
    const QDate d = dt.date();
    const QTime t = dt.time();
    // Milliseconds are dropped.
    const int hms[3] = {t.hour(), t.minute(), t.second()};
    return dateText(d.year(), d.month(), d.day(), hms);
}

QString Fmt::number(double v)
{
    if (std::isnan(v) || std::isinf(v)) return {};
    if (v == 0) return QStringLiteral("0");
    // Below 1e15 every integer has at most fifteen digits, so it is printed whole.
    if (std::fabs(v) < 1e15 && v == std::trunc(v)) return QString::number(qint64(v));   // exact already
    // Fifteen significant digits as a spreadsheet shows them: from the rounded mantissa,
    // so digits past the fifteenth become zeros and never the double's binary noise.
    // (As printf's "%.14e", without its cost or its locale.)
    char buf[32];
    *std::to_chars(buf, buf + sizeof buf - 1, std::fabs(v), std::chars_format::scientific, 14).ptr = 0;
    char* e = std::strchr(buf, 'e');
    // The exponent follows the 'e'; the mantissa's digits before it, without their point, are
    // fifteen.
    const int exp = std::atoi(e + 1);
    QByteArray digits;
    digits.reserve(15);
    for (const char* p = buf; p < e; ++p)
        if (*p >= '0' && *p <= '9') digits += *p;
    int last = digits.size();
    while (last > 1 && digits[last - 1] == '0') --last;
    digits.truncate(last);
    QByteArray out;
    if (v < 0) out += '-';
    if (exp < 0) {
        out += "0.";
        out += QByteArray(-exp - 1, '0');
        out += digits;
    } else if (exp + 1 >= digits.size()) {
        out += digits;
        out += QByteArray(exp + 1 - digits.size(), '0');
    } else {
        out += digits.left(exp + 1);
        out += '.';
        out += digits.mid(exp + 1);
    }
    return QString::fromLatin1(out);
}

QString Fmt::decimal(const QString& text, int places)
{
    QStringView s(text);
    {
        // Already plain with no more places than asked (as PostgreSQL hands money over,
        // "12.5000"): only trailing zeros go, without building the digits again.
        qsizetype k = s.startsWith(u'-') ? 1 : 0;
        const qsizetype first = k;
        while (k < s.size() && isDigit(s[k])) ++k;
        const qsizetype wholeDigits = k - first;
        qsizetype end = k;
        // Leading zeros, as in "007.5", send the text to the full path, which strips them; a lone
        // "0" stays plain.
        bool plain = wholeDigits > 0 && (wholeDigits == 1 || s[first] != u'0');
        if (plain && k < s.size()) {
            plain = s[k] == u'.';
            const qsizetype point = k++;
            while (k < s.size() && isDigit(s[k])) ++k;
            // Plain only when digits run to the end and number no more than places: "12.5000" with
            // 4 places qualifies, "1.23456" does not.
            plain = plain && k == s.size() && k - point - 1 <= places;
            end = k;
            while (end > point + 1 && s[end - 1] == u'0') --end;
            // "12.5000" ends after the 5, giving "12.5"; "12.000" loses its point too, giving
            // "12".
            if (end == point + 1) end = point;
        }
        if (plain) {
            // first skips the sign, so "-0.00" and "0.0" both come out as "0".
            if (end - first == 1 && s[first] == u'0') return QStringLiteral("0");   // also "-0.00"
            return end == s.size() ? text : text.left(end);
        }
    }
    // The full path accepts surrounding blanks, a plus sign and an exponent.
    qsizetype i = 0, end = s.size();
    while (i < end && isBlank(s[i])) ++i;
    while (end > i && isBlank(s[end - 1])) --end;
    bool negative = false;
    if (i < end && (s[i] == u'-' || s[i] == u'+')) negative = s[i++] == u'-';
    QByteArray digits;   // every digit, the point at `point`
    digits.reserve(end - i);
    qsizetype point = -1;
    // A second point ends the loop, and the end check below then returns null.
    for (; i < end && (isDigit(s[i]) || (s[i] == u'.' && point < 0)); ++i) {
        if (s[i] == u'.') point = digits.size();
        else digits += char(s[i].unicode());
    }
    // An empty text, "-" or "." gives a null string, which money uses to fall back to the raw
    // text.
    if (digits.isEmpty()) return {};
    if (point < 0) point = digits.size();
    if (i < end && (s[i] == u'e' || s[i] == u'E')) {
        ++i;
        bool expNegative = false;
        if (i < end && (s[i] == u'-' || s[i] == u'+')) expNegative = s[i++] == u'-';
        const int exp = readDigits(s, i, 1, 4);
        if (exp < 0) return {};
        // The exponent moves the point: "1.5e3" has digits "15" with the point at 1, moved to 4.
        point += expNegative ? -exp : exp;
    }
    if (i != end) return {};
    // Digits before the first one and after the last one are zeros.
    if (point < 0) {
        // "5e-3" has its point at -2, so it becomes "005" with the point at 0, that is 0.005.
        digits.prepend(QByteArray(-point, '0'));
        point = 0;
    }
    // "15" with the point at 4 becomes "1500".
    if (digits.size() < point) digits.append(QByteArray(point - digits.size(), '0'));
    const qsizetype keep = point + places;
    if (keep < digits.size()) {
        // Rounds half up on the first dropped digit, which is away from zero because the sign is
        // kept apart: "2.345" with 2 places gives "235", that is 2.35.
        const bool up = digits[keep] >= '5';
        digits.truncate(keep);
        if (up) {
            qsizetype k = keep - 1;
            // The carry runs through nines: "9.996" with 2 places becomes "000", gets a leading
            // "1", and the point moves to 2, giving "10".
            for (; k >= 0 && digits[k] == '9'; --k) digits[k] = '0';
            if (k >= 0) ++digits[k];
            else {
                digits.prepend('1');
                ++point;
            }
        }
    }
    QByteArray whole = digits.left(point), fraction = digits.mid(point);
    while (whole.size() > 1 && whole[0] == '0') whole.remove(0, 1);
    if (whole.isEmpty()) whole = "0";
    while (!fraction.isEmpty() && fraction.endsWith('0')) fraction.chop(1);
    QByteArray out;
    // No "-0": "-0.001" with 2 places gives "0".
    if (negative && (whole != "0" || !fraction.isEmpty())) out += '-';
    out += whole;
    if (!fraction.isEmpty()) out += '.' + fraction;
    return QString::fromLatin1(out);
}

QString Fmt::money(const QVariant& v)
{
    if (v.isNull() || !v.isValid()) return {};
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        // SQLite keeps money as a double: its shortest text that reads back as the same
        // double is the amount that was stored (12345678901234.56, not ...234.6).
        const double d = v.toDouble();
        if (!std::isfinite(d)) return {};
        // Four places cover the stored amount, and an exponent form such as "1e-05" is read by
        // decimal and rounds to "0".
        return decimal(QString::number(d, 'g', QLocale::FloatingPointShortest), 4);
    }
    case QMetaType::QString: {
        // PostgreSQL read exactly: "12345678901234.5600".
        const QString s = v.toString();
        const QString d = decimal(s, 4);
        // A text that is not a number is shown as it came.
        return d.isNull() ? s : d;
    }
    default:
        return cell(v);
    }
}

QString Fmt::cell(const QVariant& v)
{
    if (v.isNull() || !v.isValid()) return {};
    switch (v.typeId()) {
    case QMetaType::QDate: return date(v.toDate());
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        // A midnight date-time is shown as its date alone.
        return dt.time() == QTime(0, 0) ? date(dt.date()) : dateTime(dt);
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return number(v.toDouble());
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Long: case QMetaType::ULong:
        return QString::number(v.toLongLong());
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QString: {
        // SQLite hands dates and numbers back as text.
        QString s = v.toString();
        Stamp st;
        // Only a real date is reformatted: "2026-02-30" stays as it was.
        if (storedStamp(s, &st) && st.valid()) return st.cellText();
        return s;
    }
    default:
        return v.toString();
    }
}

QDateTime Fmt::parseDateTime(const QString& text)
{
    Stamp st;
    // Text that does not parse, or names no real date or time, gives a null QDateTime.
    if (!typedStamp(text, &st) || !st.valid()) return {};
    return QDateTime(QDate(st.y, st.m, st.d), QTime(st.hms[0], st.hms[1], st.hms[2]));
}

QDate Fmt::parseDate(const QString& text)
{
    Stamp st;
    if (!typedStamp(text, &st) || !st.valid()) return {};
    return QDate(st.y, st.m, st.d);
}

bool Fmt::parseNumber(const QString& text, double* out)
{
    // Accepts forms such as "5.", ".5" and "1e3" with surrounding blanks; rejects "1,5" and hex.
    static const QRegularExpression re(QStringLiteral("^\\s*[-+]?(\\d+\\.?\\d*|\\.\\d+)([eE][-+]?\\d+)?\\s*$"));
    if (!re.match(text).hasMatch()) return false;
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    // out may be null when only the check is wanted.
    if (ok && out) *out = v;
    return ok;
}

QString Fmt::toolTip(const QString& text)
{
    // An empty text stays empty, so no tip is shown.
    if (text.isEmpty()) return text;
    // As rich text the tip wraps long lines, and pre-wrap keeps the text's own line breaks and
    // runs of blanks; escaping makes <, > and & show as typed.
    return QStringLiteral("<p style=\"white-space:pre-wrap\">%1</p>").arg(text.toHtmlEscaped());
}
