#pragma once
#include <QString>
#include <QVariant>
#include <optional>

// Amounts, percentages and reminder days of the settlement dialogs, worked out in decimal
// so that no binary noise reaches a box or the database.
namespace AmountRules {

// An exact decimal number: units × 10^-scale.
struct Decimal {
    __int128 units = 0;
    int scale = 0;

    static std::optional<Decimal> parse(const QString& text);   // a plain decimal, blanks around allowed
    QString text() const;                                        // plain, at most 15 significant digits
    QString moneyText() const;                                   // four places, every digit
    Decimal operator+(const Decimal& o) const;
    Decimal operator-(const Decimal& o) const;
    int compare(const Decimal& o) const;                         // -1, 0, 1
    bool isZero() const { return units == 0; }
    bool isNegative() const { return units < 0; }
};

// The number a text begins with, as the old Val() read it: blanks anywhere are skipped,
// then an optional sign, digits and one decimal point; nothing readable gives 0.
Decimal leadingNumber(const QString& text);

// Percentage to amount: total × (leading number of the percentage) %. Empty when either
// text is not a number (the amount box then stays as it is).
QString percentToAmount(const QString& totalText, const QString& percentText);
// Amount to percentage: (amount ÷ total rounded to two places, halves away from zero) × 100.
// Empty when the total is 0 or either text is not a number (the percentage box stays).
QString amountToPercent(const QString& totalText, const QString& amountText);

// True when the open amount is less than the amount or the amount is negative: the save
// then asks before going on.
bool needsBalanceQuestion(const QString& openText, const QString& amountText);
// True for a number the money column holds with every digit on both databases: below
// 10^15 once rounded to the column's four places, and no more digits than a double carries
// (12345678901234.56 fits, 999999999999999.9999 does not).
bool fitsMoneyColumn(const QString& amountText);
// True for an amount text the database can store: a plain decimal number that fits.
bool isStorableAmount(const QString& amountText);
// The message for an amount that is not a number.
QString badAmountText();

// The reminder-days box when saving. nullopt: the text (trimmed, not empty) is not a
// number. Otherwise the text to show: empty stays empty, a number is rounded down.
std::optional<QString> normalizedReminderDays(const QString& text);
// TxDay as stored: Null when the reminder is off, the days when on (0 for an empty box).
QVariant reminderDaysValue(bool reminderOn, const QString& normalizedText);

}
