#pragma once
#include <QList>
#include <QString>
#include <QStringList>

class ListGrid;

// One entry of the recipient text.
struct RecipientEntry {
    QString name;
    QString address;
};

// The entries of a recipient text: split at ";", used as they stand (empty ones included).
QStringList RecipientEntries(const QString& recipientText);
// An entry without a comma stands for "part before @,address"; of the fields at "," the
// first is the name, the second the address, further ones are ignored.
RecipientEntry ParseRecipientEntry(const QString& entry);
// The count the task list shows: the parts of the text at ";", empty ones included.
int RecipientCount(const QString& recipientText);

// The recipient text of the selected rows of the customer list (address in column 13,
// contact person in column 9); rows without an address are left out.
QString RecipientTextFromGrid(const ListGrid* grid);

// Every "${name}" (case-sensitive) replaced by the name; in HTML the name is escaped.
QString PersonalizeText(const QString& text, const QString& name);
QString PersonalizeHtml(const QString& html, const QString& name);

// A carriage return, line feed or NUL: such a text never goes into a header or command.
bool HasLineBreak(const QString& text);

// The body of the contact record a mail leaves: the subject as typed and the reduced body.
QString MailContactText(const QString& subject, const QString& cleanedBody);

// The pool of sending accounts taking turns: each sends its count of entries in a row,
// then the next one follows; after the last the first. A count below 1 counts as 1.
class AccountTurns {
public:
    explicit AccountTurns(QList<int> perTurn);
    int current() const { return m_index; }
    // One entry handled by the current account.
    void advance();
private:
    QList<int> m_perTurn;
    int m_index = 0;
    int m_count = 0;
};
