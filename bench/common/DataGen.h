#pragma once
#include <QDate>
#include <QList>
#include <QPair>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtGlobal>

// Business data for benchmarks and tests: users, departments, grants, customers, contracts
// with their four kinds of sub-records and attachments, and contact records. The same plan
// and seed always give the same rows (apart from password salts).
struct GenPlan {
    int users = 0;
    int customers = 0;
    int contracts = 0;
    int subRecordsPerContract = 0;   // of each kind: plan, fact, vary, exec
    int attachmentsPerContract = 0;
    int contactRecords = 0;
    quint64 seed = 1;
    QString password;                // of every generated user, as typed
    QDate anchor = QDate(2026, 1, 1); // dates fall around this day; fixed so runs repeat
};

// Fills an open database that holds the delivered rows. IDs continue after each table's
// largest ID; rows go in batches, inside transactions, through statements prepared once.
void Generate(const GenPlan& plan, const QString& connectionName = QString());

// sys.ini of a program folder for the embedded file or, in network mode, the server.
void WriteDatabaseIni(const QString& iniFile, bool network, const QString& server = QString(),
                      const QString& login = QString(), const QString& pwd = QString());

// Row count of every table of the schema, in schema order (for reports).
QList<QPair<QString, int>> TableCounts(const QString& connectionName = QString());

// Inserts rows of one table through one prepared multi-row statement, bound afresh per
// batch. Values are bound as the backend wants them (dates as text in SQLite).
class BatchInsert {
public:
    BatchInsert(const QString& table, const QStringList& columns, const QString& connectionName = QString(),
                int rowsPerStatement = 0);
    void add(const QVariantList& row);   // one value per column, in column order
    void flush();                        // writes what is pending; call it before the last commit
    int rowsWritten() const { return m_written; }

private:
    QString statementFor(int rows) const;
    void execRows(QSqlQuery& q, int rows);

    QString m_table;
    QStringList m_columns;
    QString m_conn;
    int m_rowsPerStatement;
    QVariantList m_pending;
    QSqlQuery m_full;
    bool m_prepared = false;
    int m_written = 0;
};
