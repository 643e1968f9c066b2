#include "AmountRules.h"

#include "Fmt.h"

#include <QRegularExpression>
#include <cmath>

namespace AmountRules {

namespace {

// Digits a number may have: sums of many amounts stay exact; a product or quotient first
// checks that its operands fit (see fitsProduct).
constexpr int MaxDigits = 36;

int digitCount(__int128 u)
{
    if (u < 0) u = -u;
    int n = 1;
    while (u >= 10) {
        u /= 10;
        ++n;
    }
    return n;
}

// True when a product of numbers of these digit counts stays below 10^37.
bool fitsProduct(int digits) { return digits <= 37; }

__int128 pow10(int n)
{
    __int128 r = 1;
    while (n-- > 0) r *= 10;
    return r;
}

// Both numbers brought to the larger scale.
void align(Decimal& a, Decimal& b)
{
    if (a.scale < b.scale) {
        a.units *= pow10(b.scale - a.scale);
        a.scale = b.scale;
    } else if (b.scale < a.scale) {
        b.units *= pow10(a.scale - b.scale);
        b.scale = a.scale;
    }
}

// n ÷ d rounded to a whole number, halves away from zero.
__int128 divRound(__int128 n, __int128 d)
{
    if (d < 0) { n = -n; d = -d; }
    const bool neg = n < 0;
    if (neg) n = -n;
    __int128 q = n / d;
    if ((n % d) * 2 >= d) ++q;
    return neg ? -q : q;
}

std::optional<Decimal> fromDigits(const QString& sign, const QString& intPart, const QString& fracPart)
{
    QString digits = intPart + fracPart;
    while (digits.size() > 1 && digits.startsWith(QLatin1Char('0'))) digits.remove(0, 1);
    if (digits.size() > MaxDigits) return std::nullopt;
    Decimal d;
    for (QChar c : digits) d.units = d.units * 10 + (c.unicode() - '0');
    d.scale = int(fracPart.size());
    if (sign == QLatin1String("-")) d.units = -d.units;
    return d;
}

} // namespace

std::optional<Decimal> Decimal::parse(const QString& text)
{
    // By hand: the analysis lists parse one amount per row.
    auto blank = [](QChar c) { return c == u' ' || (c.unicode() >= 9 && c.unicode() <= 13); };
    qsizetype i = 0, end = text.size();
    while (i < end && blank(text[i])) ++i;
    while (end > i && blank(text[end - 1])) --end;
    bool negative = false;
    if (i < end && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    Decimal d;
    int digits = 0, significant = 0;
    bool point = false;
    for (; i < end; ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'.' && !point) {
            point = true;
            continue;
        }
        if (c < u'0' || c > u'9') break;
        ++digits;
        if ((significant || c != u'0') && ++significant > MaxDigits) return std::nullopt;
        d.units = d.units * 10 + (c - u'0');
        if (point) ++d.scale;
    }
    if (i != end || digits == 0) return std::nullopt;
    if (negative) d.units = -d.units;
    return d;
}

namespace {

QString digitsOf(__int128 u)
{
    QString digits;
    for (__int128 v = u; v > 0; v /= 10) digits.prepend(QChar(char('0' + int(v % 10))));
    return digits;
}

// units × 10^-scale in plain decimal without trailing zeros.
QString plain(__int128 units, int s)
{
    if (units == 0) return QStringLiteral("0");
    QString digits = digitsOf(units < 0 ? -units : units);
    while (s > 0 && digits.endsWith(QLatin1Char('0'))) {
        digits.chop(1);
        --s;
    }
    if (s < 0) digits += QString(-s, QLatin1Char('0'));
    else if (s > 0) {
        if (digits.size() <= s) digits.prepend(QString(s - digits.size() + 1, QLatin1Char('0')));
        digits.insert(digits.size() - s, QLatin1Char('.'));
    }
    return units < 0 ? QLatin1Char('-') + digits : digits;
}

} // namespace

QString Decimal::text() const
{
    // Round to 15 significant digits, halves away from zero.
    const int drop = digitCount(units) - 15;
    if (drop <= 0) return plain(units, scale);
    return plain(divRound(units, pow10(drop)), scale - drop);
}

QString Decimal::moneyText() const
{
    // Every digit: the 15-digit rounding of text() would cut an amount the column holds.
    if (scale <= 4) return plain(units, scale);
    return plain(divRound(units, pow10(scale - 4)), 4);
}

Decimal Decimal::operator+(const Decimal& o) const
{
    Decimal a = *this, b = o;
    align(a, b);
    a.units += b.units;
    return a;
}

Decimal Decimal::operator-(const Decimal& o) const
{
    Decimal a = *this, b = o;
    align(a, b);
    a.units -= b.units;
    return a;
}

int Decimal::compare(const Decimal& o) const
{
    Decimal a = *this, b = o;
    align(a, b);
    return a.units < b.units ? -1 : (a.units > b.units ? 1 : 0);
}

Decimal leadingNumber(const QString& text)
{
    QString s = text;
    s.remove(QRegularExpression(QStringLiteral("[ \\t\\r\\n]")));
    static const QRegularExpression re(QStringLiteral("^([-+]?)(\\d*)(?:\\.(\\d*))?"));
    const QRegularExpressionMatch m = re.match(s);
    if (m.captured(2).isEmpty() && m.captured(3).isEmpty()) return {};
    // Too many digits to hold: keep the leading ones of the fraction that fit.
    QString intPart = m.captured(2), fracPart = m.captured(3);
    while (intPart.size() + fracPart.size() > MaxDigits && !fracPart.isEmpty()) fracPart.chop(1);
    return fromDigits(m.captured(1), intPart, fracPart).value_or(Decimal());
}

QString percentToAmount(const QString& totalText, const QString& percentText)
{
    const std::optional<Decimal> total = Decimal::parse(totalText);
    if (!total || !Decimal::parse(percentText)) return {};
    const Decimal pct = leadingNumber(percentText);
    if (!fitsProduct(digitCount(total->units) + digitCount(pct.units))) return {};
    Decimal r;
    r.units = total->units * pct.units;
    r.scale = total->scale + pct.scale + 2;
    return r.text();
}

QString amountToPercent(const QString& totalText, const QString& amountText)
{
    const std::optional<Decimal> total = Decimal::parse(totalText);
    const std::optional<Decimal> amount = Decimal::parse(amountText);
    if (!total || !amount || total->isZero()) return {};
    if (!fitsProduct(digitCount(amount->units) + 2 + total->scale) || !fitsProduct(digitCount(total->units) + amount->scale))
        return {};
    // round(amount / total, 2) × 100 is amount × 100 / total rounded to a whole number.
    const __int128 n = amount->units * 100 * pow10(total->scale);
    const __int128 d = total->units * pow10(amount->scale);
    Decimal r;
    r.units = divRound(n, d);
    return r.text();
}

bool needsBalanceQuestion(const QString& openText, const QString& amountText)
{
    const Decimal open = leadingNumber(openText);
    const Decimal amount = leadingNumber(amountText);
    return open.compare(amount) < 0 || amount.isNegative();
}

bool fitsMoneyColumn(const QString& amountText)
{
    // The amount as it will be stored (rounded to the column's 4 places) must stay below
    // 10^15, where PostgreSQL's column ends, and must read back from the double SQLite keeps
    // it in with every digit.
    const QString stored = Fmt::decimal(amountText, 4);
    if (stored.isNull()) return false;
    const qsizetype point = stored.indexOf(QLatin1Char('.'));
    const qsizetype whole = (point < 0 ? stored.size() : point) - (stored.startsWith(QLatin1Char('-')) ? 1 : 0);
    return whole <= 15 && Fmt::money(stored.toDouble()) == stored;
}

bool isStorableAmount(const QString& amountText)
{
    return Decimal::parse(amountText).has_value() && fitsMoneyColumn(amountText);
}

QString badAmountText()
{
    return QStringLiteral("结算金额必须是数值。");
}

std::optional<QString> normalizedReminderDays(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) return text;
    const std::optional<Decimal> d = Decimal::parse(t);
    if (!d) return std::nullopt;
    // Rounded down: 3.9 gives 3, -1.5 gives -2.
    const __int128 p = pow10(d->scale);
    __int128 q = d->units / p;
    if (d->units % p != 0 && d->units < 0) --q;
    // TxDay is a whole number of days the database holds as an integer.
    if (q > 1000000 || q < -1000000) return std::nullopt;
    Decimal r;
    r.units = q;
    return r.text();
}

QVariant reminderDaysValue(bool reminderOn, const QString& normalizedText)
{
    if (!reminderOn) return QVariant(QMetaType(QMetaType::Int));
    const std::optional<Decimal> d = Decimal::parse(normalizedText.trimmed());
    if (!d || d->scale != 0) return 0;
    return int(d->units);
}

}
