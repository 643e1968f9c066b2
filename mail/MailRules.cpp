/*
 * Rules of the mass-mail text: splitting and parsing the ";" recipient list, building that text
 * from selected customer rows, ${name} personalization, the line-break test for header values, and
 * the contact-record text. AccountTurns rotates the sending accounts as entries are handled.
 */
#include "MailRules.h"
#include "ListGrid.h"

#include <QItemSelectionModel>
#include <QSet>
#include <algorithm>

QStringList RecipientEntries(const QString& recipientText)
{
    return recipientText.split(QLatin1Char(';'));
}

RecipientEntry ParseRecipientEntry(const QString& entry)
{
    QString e = entry;
    if (!e.contains(QLatin1Char(','))) e = e.section(QLatin1Char('@'), 0, 0) + QLatin1Char(',') + e;
    const QStringList fields = e.split(QLatin1Char(','));
    return {fields.value(0), fields.value(1)};
}

int RecipientCount(const QString& recipientText)
{
    return int(RecipientEntries(recipientText).size());
}

QString RecipientTextFromGrid(const ListGrid* grid)
{
    QList<int> rows;
    if (const QItemSelectionModel* sel = grid->selectionModel()) {
        QSet<int> seen;
        for (const QModelIndex& i : sel->selectedIndexes()) {
            // selectedIndexes yields one index per selected cell, so each row is kept once. Adding
            // fixedRows shifts each row past the header rows.
            const int r = i.row() + grid->fixedRows();
            if (!seen.contains(r)) { seen.insert(r); rows << r; }
        }
    }
    // Sorted so the text follows the list's order, not the order in which rows were selected.
    std::sort(rows.begin(), rows.end());
    QString text;
    for (int r : rows) {
        const QString address = grid->textMatrix(r, 13);
        if (address.isEmpty()) continue;
        QString name = grid->textMatrix(r, 9);
        if (name.isEmpty()) name = address.section(QLatin1Char('@'), 0, 0);
        if (!text.isEmpty()) text += QLatin1Char(';');
        text += name + QLatin1Char(',') + address;
    }
    return text;
}

namespace {
const QString Placeholder = QStringLiteral("${name}");
}

QString PersonalizeText(const QString& text, const QString& name)
{
    QString out = text;
    return out.replace(Placeholder, name, Qt::CaseSensitive);
}

QString PersonalizeHtml(const QString& html, const QString& name)
{
    // The name is escaped so that a "<" or "&" in it stays text in the body.
    return PersonalizeText(html, name.toHtmlEscaped());
}

bool HasLineBreak(const QString& text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')) || text.contains(QChar(0));
}

QString MailContactText(const QString& subject, const QString& cleanedBody)
{
    const QString crlf = QStringLiteral("\r\n");
    const QString rule(28, QLatin1Char('-'));
    return QStringLiteral("邮件交流") + crlf + rule + crlf + QStringLiteral("邮件标题：") + subject + crlf + rule + crlf
           + QStringLiteral("正文：") + crlf + cleanedBody;
}

AccountTurns::AccountTurns(QList<int> perTurn) : m_perTurn(std::move(perTurn)) {}

void AccountTurns::advance()
{
    if (m_perTurn.isEmpty()) return;
    ++m_count;
    // Example with counts {2, 1}: the first advance keeps account 0, the second moves to account
    // 1, and the third moves back to 0. std::max keeps a count of 0 from becoming a modulo by
    // zero.
    if (m_count % std::max(1, m_perTurn.at(m_index)) == 0) {
        m_index = (m_index + 1) % int(m_perTurn.size());
        m_count = 0;
    }
}
