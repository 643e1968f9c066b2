#include "Fmt.h"

#include <QRegularExpression>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

QString Fmt::date(const QDate& d)
{
    return d.isValid() ? QStringLiteral("%1/%2/%3").arg(d.year()).arg(d.month()).arg(d.day()) : QString();
}

QString Fmt::dateTime(const QDateTime& dt)
{
    if (!dt.isValid()) return {};
    const QTime t = dt.time();
    return date(dt.date()) + QStringLiteral(" %1:%2:%3").arg(t.hour()).arg(t.minute(), 2, 10, QLatin1Char('0')).arg(t.second(), 2, 10, QLatin1Char('0'));
}

QString Fmt::number(double v)
{
    if (std::isnan(v) || std::isinf(v)) return {};
    if (v == 0) return QStringLiteral("0");
    // Fifteen significant digits as a spreadsheet shows them: from the rounded mantissa,
    // so digits past the fifteenth become zeros and never the double's binary noise.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(v));
    char* e = std::strchr(buf, 'e');
    const int exp = std::atoi(e + 1);
    QByteArray digits;
    digits.reserve(15);
    for (const char* p = buf; p < e; ++p)
        if (*p >= '0' && *p <= '9') digits += *p;   // the decimal point follows LC_NUMERIC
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

QString Fmt::cell(const QVariant& v)
{
    if (v.isNull() || !v.isValid()) return {};
    switch (v.typeId()) {
    case QMetaType::QDate: return date(v.toDate());
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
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
        const QString s = v.toString();
        static const QRegularExpression isoDate(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}([ T]\\d{2}:\\d{2}(:\\d{2}(\\.\\d+)?)?)?$"));
        if (isoDate.match(s).hasMatch()) {
            const QDateTime dt = parseDateTime(s);
            if (dt.isValid()) return dt.time() == QTime(0, 0) ? date(dt.date()) : dateTime(dt);
        }
        return s;
    }
    default:
        return v.toString();
    }
}

QDateTime Fmt::parseDateTime(const QString& text)
{
    static const QRegularExpression re(QStringLiteral(
        "^\\s*(\\d{4})[-/.](\\d{1,2})[-/.](\\d{1,2})(?:[ T]+(\\d{1,2}):(\\d{2})(?::(\\d{2})(?:\\.\\d+)?)?)?\\s*$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch()) return {};
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!d.isValid()) return {};
    QTime t(0, 0);
    if (!m.captured(4).isEmpty()) {
        t = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).isEmpty() ? 0 : m.captured(6).toInt());
        if (!t.isValid()) return {};
    }
    return QDateTime(d, t);
}

QDate Fmt::parseDate(const QString& text)
{
    return parseDateTime(text).date();
}

bool Fmt::parseNumber(const QString& text, double* out)
{
    static const QRegularExpression re(QStringLiteral("^\\s*[-+]?(\\d+\\.?\\d*|\\.\\d+)([eE][-+]?\\d+)?\\s*$"));
    if (!re.match(text).hasMatch()) return false;
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (ok && out) *out = v;
    return ok;
}
