// Database layer: typed values, date arithmetic, nested transactions, column names, sizes
// and indexes, alike on both backends.
#include "Db.h"
#include "Fixture.h"
#include "Fmt.h"
#include "Mod_Main.h"

#include <QSqlDatabase>
#include <QSqlQuery>

// Data-driven slots run once per newRow, and each run builds its own Fixture, so no row sees
// another row's inserts.
class TestDb : public QObject {
    Q_OBJECT
private slots:
    void typedValuesRoundTrip_data();
    void typedValuesRoundTrip();
    void addDays_data();
    void addDays();
    void innerScopeWithoutCommitFailsOuter();
    void checkedColumn_data();
    void checkedColumn();
    void textSizes_data();
    void textSizes();
    void indexesMadeAndRestored();
    void statisticsWhenOpened();
    void statisticsOfAnotherConnectionRead();
    void likeFindsAlike_data();
    void likeFindsAlike();
    void nulCharacterDropped();
};

void TestDb::typedValuesRoundTrip_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("bound");
    QTest::addColumn<QString>("shown");   // the cell text after reading back
    // The same day is used for the date, the date-time and the reminder rows. The expected text
    // uses the unpadded "2026/12/5" form.
    const QDate day(2026, 12, 5);
    QTest::newRow("flag on") << "T_User" << "IsManager" << Db::flagValue(true) << "1";
    QTest::newRow("bool bound as such") << "T_User" << "isuse" << QVariant(true) << "1";
    QTest::newRow("bool false") << "T_CustomerJL" << "IsTX" << QVariant(false) << "0";
    QTest::newRow("date") << "T_Pact" << "Pact_EndTime" << Db::dateValue(day) << "2026/12/5";
    // The time part is dropped when a date-time is bound as a date, so 23:59:58 still reads back
    // as the same day.
    QTest::newRow("date given with a time") << "T_PactBalancePlan" << "Plan_DateTime"
                                            << Db::dateValue(QDateTime(day, QTime(23, 59, 58))) << "2026/12/5";
    QTest::newRow("no date") << "T_Pact" << "Pact_BeginTime" << Db::dateValue(QDate()) << "";
    // Milliseconds do not appear in the shown text, so 14:30:15.640 displays as 14:30:15.
    QTest::newRow("date-time of a contact") << "T_CustomerJL" << "addtime"
                                            << Db::dateTimeValue(QDateTime(day, QTime(14, 30, 15, 640))) << "2026/12/5 14:30:15";
    QTest::newRow("reminder day and time") << "T_CustomerJL" << "DayTx"
                                           << Db::dateTimeValue(QDateTime(day, QTime(9, 5, 0))) << "2026/12/5 9:05:00";
    // Money keeps four decimal places, so 1/3 is stored as 0.3333.
    QTest::newRow("money rounded") << "T_Pact" << "Pact_Money" << Db::moneyValue(1.0 / 3.0) << "0.3333";
    // In double arithmetic 0.1 + 0.2 is not exactly 0.3; the expected "0.3" requires moneyValue to
    // remove that tail.
    QTest::newRow("money without noise") << "T_PactBalancePlan" << "Balance_Money" << Db::moneyValue(0.1 + 0.2) << "0.3";
    // Text input is trimmed and cut to four decimals: " 12345.67891 " becomes 12345.6789.
    QTest::newRow("money from text") << "T_PactBalanceFact" << "Balance_Money" << Db::moneyValue(QStringLiteral(" 12345.67891 ")) << "12345.6789";
    // An empty string becomes the amount 0, not NULL.
    QTest::newRow("empty amount") << "T_Pact" << "Pact_Money" << Db::moneyValue(QString()) << "0";
    QTest::newRow("negative amount") << "T_PactBalanceFact" << "Balance_Money" << Db::moneyValue(-2.5) << "-2.5";
}

void TestDb::typedValuesRoundTrip()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QVariant, bound);
    QFETCH(QString, shown);
    Fixture fx;
    // The single column is inserted under a new ID and read back through Fmt::cell, so the
    // comparison is on the displayed text.
    const int id = Db::insertWithNewID(table, {column}, {bound});
    const QVariant back = Db::scalar(QStringLiteral("select %1 from %2 where ID = ?").arg(column, table), {id});
    QCOMPARE(Fmt::cell(back), shown);
    // The same bound value finds the row again: equality means the same on both backends.
    if (!bound.isNull()) {
        const QVariant found = Db::scalar(QStringLiteral("select count(*) from %1 where ID = ? and %2 = ?").arg(table, column), {id, bound});
        QCOMPARE(found.toInt(), 1);
    }
    // Flags are tested as numbers, never against true.
    if (column == QLatin1String("IsManager") || column == QLatin1String("isuse") || column == QLatin1String("IsTX")) {
        // A flag must count as set exactly when its shown text is "1", using a non-zero test that
        // works whichever backend stores the value.
        const int on = Db::scalar(QStringLiteral("select count(*) from %1 where ID = ? and %2 <> 0").arg(table, column), {id}).toInt();
        QCOMPARE(on, shown == QLatin1String("1") ? 1 : 0);
    }
}

void TestDb::addDays_data()
{
    QTest::addColumn<QDate>("planned");
    QTest::addColumn<QVariant>("txDay");
    QTest::addColumn<QString>("daysExpr");
    QTest::addColumn<QDate>("expected");   // invalid: Null
    const QDate d(2026, 3, 1);
    // A NULL TxDay makes the whole date expression NULL, which the row marks with an invalid
    // expected date.
    QTest::newRow("no reminder days") << d << QVariant() << "-TxDay" << QDate();
    QTest::newRow("lead of three days") << d << QVariant(3) << "-TxDay" << QDate(2026, 2, 26);
    QTest::newRow("no lead") << d << QVariant(0) << "-TxDay" << d;
    // 2024 is a leap year, so 2024-03-01 minus one day gives February 29.
    QTest::newRow("into a leap day") << QDate(2024, 3, 1) << QVariant(1) << "-TxDay" << QDate(2024, 2, 29);
    QTest::newRow("forward a year") << d << QVariant(365) << "TxDay" << QDate(2027, 3, 1);
    // Fractions are cut toward zero: 2.7 adds 2 days (March 3), -2.7 subtracts 2 (February 27),
    // and 0.5 adds nothing.
    QTest::newRow("fraction cut") << d << QVariant(0) << "2.7" << QDate(2026, 3, 3);
    QTest::newRow("negative fraction cut") << d << QVariant(0) << "-2.7" << QDate(2026, 2, 27);
    QTest::newRow("halves cut") << d << QVariant(0) << "0.5" << d;
}

void TestDb::addDays()
{
    QFETCH(QDate, planned);
    QFETCH(QVariant, txDay);
    QFETCH(QString, daysExpr);
    QFETCH(QDate, expected);
    Fixture fx;
    // A missing TxDay is bound as a typed integer null rather than an invalid QVariant, so the
    // column receives NULL.
    const int id = Db::insertWithNewID(QStringLiteral("T_PactBalancePlan"), {QStringLiteral("Plan_DateTime"), QStringLiteral("TxDay")},
                                       {Db::dateValue(planned), txDay.isValid() ? txDay : QVariant(QMetaType(QMetaType::Int))});
    const SqlDialect d = SqlDialect::of(Db::connection());
    // d.addDays returns backend-specific SQL that adds daysExpr days to Plan_DateTime. Here
    // daysExpr is either a column expression such as -TxDay or a literal number.
    const QVariant v = Db::scalar(QStringLiteral("select %1 from T_PactBalancePlan where ID = ?")
                                      .arg(d.addDays(QStringLiteral("Plan_DateTime"), daysExpr)),
                                  {id});
    // A NULL result must appear exactly where the row expects one; otherwise the date itself is
    // compared.
    QCOMPARE(v.isNull(), !expected.isValid());
    if (expected.isValid()) QCOMPARE(v.toDate(), expected);
}

void TestDb::innerScopeWithoutCommitFailsOuter()
{
    Fixture fx;
    // Every row this test inserts starts with "nest", so this count sees only them.
    auto count = [] { return Db::scalar(QStringLiteral("select count(*) from T_dept where mc like 'nest%'")).toInt(); };
    auto add = [](const char* name) {
        Db::insertWithNewID(QStringLiteral("T_dept"), {QStringLiteral("mc")}, {QString::fromLatin1(name)});
    };
    // Once an inner scope has ended without commit, the outer transaction must throw DbError
    // before finishing. After that, none of the three rows may remain and no transaction may still
    // be open.
    bool thrown = false;
    try {
        Db::Transaction outer;
        add("nest outer");
        {
            Db::Transaction inner;
            add("nest inner");
        }   // ends without commit
        add("nest after");
        outer.commit();
    } catch (const DbError&) {
        thrown = true;
    }
    QVERIFY(thrown);
    QCOMPARE(count(), 0);
    QVERIFY(!Db::inTransaction());

    // The next transaction starts clean, and committed inner scopes keep their part.
    {
        // The next transaction runs normally. A committed inner scope keeps its row under the
        // committed outer one, giving "nest a" and "nest b".
        Db::Transaction outer;
        add("nest a");
        {
            Db::Transaction inner;
            add("nest b");
            inner.commit();
        }
        outer.commit();
    }
    QCOMPARE(count(), 2);
}

void TestDb::checkedColumn_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("accepted");
    // A name is accepted only as an identifier or as table.identifier. Each rejected row breaks
    // that shape in one way: an empty part, an extra dot, a space, a quote, a semicolon or a
    // leading digit.
    QTest::newRow("plain") << "Pact_Name" << true;
    QTest::newRow("table-qualified") << "T_pact.Pact_Name" << true;
    QTest::newRow("table only") << "T_pact." << false;
    QTest::newRow("dot first") << ".Pact_Name" << false;
    QTest::newRow("two dots") << "a.b.c" << false;
    QTest::newRow("statement") << "Pact_Name;drop table T_Pact" << false;
    QTest::newRow("blank inside") << "T_pact. Pact_Name" << false;
    QTest::newRow("quote") << "Pact_Name'" << false;
    QTest::newRow("digit first") << "1col" << false;
}

void TestDb::checkedColumn()
{
    QFETCH(QString, name);
    QFETCH(bool, accepted);
    bool ok = true;
    try {
        // An accepted name must come back unchanged. A rejected one throws DbError before the
        // comparison, which clears ok.
        QCOMPARE(Db::checkedColumn(name), name);
    } catch (const DbError&) {
        ok = false;
    }
    QCOMPARE(ok, accepted);
}

void TestDb::textSizes_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<int>("length");
    QTest::newRow("postal code box") << "T_Customer" << "Office_Zip" << 100;
    QTest::newRow("customer name box") << "T_Customer" << "Customer_Name" << 100;
    QTest::newRow("short name box") << "T_Customer" << "Customer_JC" << 25;
    QTest::newRow("contract kind name") << "T_PactKind" << "PactKind_Name" << 1000;
    QTest::newRow("contract name") << "T_Pact" << "Pact_Name" << 1000;
    QTest::newRow("department name") << "T_dept" << "mc" << 25;
    QTest::newRow("person in charge") << "T_PactExec" << "PactExec_Fzr" << 100;
    QTest::newRow("change basis") << "T_PactVary" << "PactVary_By" << 100;
    QTest::newRow("sending server") << "T_SendSMTP" << "smtp" << 500;
    QTest::newRow("sender name") << "T_SendFSR" << "fjr" << 500;
    QTest::newRow("logged address") << "T_SendLOG" << "reciveemail" << 500;
    QTest::newRow("task subject") << "T_SendTASK" << "title" << 500;
}

void TestDb::textSizes()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(int, length);
    Fixture fx;
    const QString text = QString(length, QChar(0x5408));   // 合, as many as the box takes
    // The text is exactly the declared length in one character that takes three bytes in UTF-8. It
    // must read back whole, so each column must hold that many characters.
    const int id = Db::insertWithNewID(table, {column}, {text});
    QCOMPARE(Db::scalar(QStringLiteral("select %1 from %2 where ID = ?").arg(column, table), {id}).toString(), text);
}

void TestDb::indexesMadeAndRestored()
{
    Fixture fx;
    const SqlDialect d = SqlDialect::of(Db::connection());
    // Names are lower-cased because declared and reported index names may differ in case.
    auto existing = [&] {
        QStringList names;
        QSqlQuery q = Db::exec(d.indexNamesQuery());
        while (q.next()) names << q.value(0).toString().toLower();
        return names;
    };
    const QStringList declared = Db::indexNames();
    // The declared list must have more than ten entries, and every declared index must already
    // exist in the fixture's database.
    QVERIFY(declared.size() > 10);
    for (const QString& n : declared) QVERIFY2(existing().contains(n.toLower()), qPrintable(n));

    // A database made before some indexes and a table existed gets them when it is opened.
    Db::exec(QStringLiteral("DROP INDEX IX_T_Pact_Pact_Flag"));
    Db::exec(QStringLiteral("DROP INDEX IX_T_Customer_AddRen_lower"));
    Db::exec(QStringLiteral("DROP TABLE T_LoginToken"));
    QVERIFY(!existing().contains(QStringLiteral("ix_t_pact_pact_flag")));
    // Closing and reopening runs OpenDatabase on the changed file. It must recreate both dropped
    // indexes and the dropped T_LoginToken table.
    QSqlDatabase::database().close();
    QVERIFY(OpenDatabase());
    const QStringList now = existing();
    for (const QString& n : declared) QVERIFY2(now.contains(n.toLower()), qPrintable(n));
    QVERIFY(Db::hasTable(QStringLiteral("T_LoginToken")));
}

// The embedded file gets planner statistics when it is opened: made when it has none, made
// again for a table that grew well past them, left alone for one that grew a little.
void TestDb::statisticsWhenOpened()
{
    Fixture fx;
    // On a server backend the test only checks that Db::analyze runs on a named table without
    // throwing.
    if (SqlDialect::of(Db::connection()).isPostgres()) {
        Db::analyze({QStringLiteral("T_Customer")});   // the server keeps its own otherwise
        return;
    }
    auto customersKnown = [] {
        // In SQLite the stat column of sqlite_stat1 starts with the table's row count, so its
        // first space-separated field is the number of rows the planner believes T_Customer has.
        return Db::scalar(QStringLiteral("SELECT stat FROM sqlite_stat1 WHERE tbl = 'T_Customer'")).toString().section(QLatin1Char(' '), 0, 0).toInt();
    };
    auto addCustomers = [](int n) {
        Db::Transaction tx;
        // New IDs start from nextID and are inserted in one transaction, so the rows follow any
        // existing ones.
        const int first = Db::nextID(QStringLiteral("T_Customer"));
        for (int i = 0; i < n; ++i)
            Db::exec(QStringLiteral("INSERT INTO T_Customer (ID, Customer_Name, AddRen) VALUES (?, ?, 'Admin')"),
                     {first + i, QStringLiteral("客户%1").arg(first + i)});
        tx.commit();
    };
    auto reopen = [] {
        QSqlDatabase::database().close();
        QVERIFY(OpenDatabase());
    };
    // Dropping sqlite_stat1 makes the file look as if it had never been analysed.
    Db::exec(QStringLiteral("DROP TABLE IF EXISTS sqlite_stat1"));
    addCustomers(10);
    reopen();
    // With no statistics, opening records the 10 rows.
    QCOMPARE(customersKnown(), 10);
    addCustomers(3000);
    reopen();
    // 3010 rows is far past the recorded 10, so opening refreshes the statistics.
    QCOMPARE(customersKnown(), 3010);
    addCustomers(100);
    reopen();
    // 3110 rows is only about 3% more than the recorded 3010, so the statistics are left at 3010.
    QCOMPARE(customersKnown(), 3010);
}

// Statistics another connection made of the embedded file are what the program's connection
// plans with once it has read them again; till then it plans with those it read before.
void TestDb::statisticsOfAnotherConnectionRead()
{
    Fixture fx;
    if (SqlDialect::of(Db::connection()).isPostgres()) QSKIP("a server's statistics are read by every connection");
    // Two indexes whose places in the plan change as the rows come.
    Db::exec(QStringLiteral("CREATE TABLE scratch (id INTEGER PRIMARY KEY, x TEXT, y TEXT)"));
    Db::exec(QStringLiteral("CREATE INDEX scratch_x ON scratch (x)"));
    Db::exec(QStringLiteral("CREATE INDEX scratch_y ON scratch (y)"));
    // The recursive CTE counts i from 1 to rows, and values is an expression in i for the x and y
    // columns.
    auto add = [](int rows, const QString& values) {
        Db::exec(QStringLiteral("INSERT INTO scratch (x, y) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                "WHERE i < %1) SELECT %2 FROM n").arg(rows).arg(values));
    };
    // The fourth column of the first EXPLAIN QUERY PLAN row is its detail text, which names the
    // index chosen.
    auto plan = [] {
        QSqlQuery q = Db::exec(QStringLiteral("EXPLAIN QUERY PLAN SELECT * FROM scratch WHERE x = 'a' AND y = 'b'"));
        return q.next() ? q.value(3).toString() : QString();
    };
    // After 20000 rows with x = 'a' and distinct y, ANALYZE records x as unselective. The 200000
    // rows added next reverse that, but only the other connection analyses them.
    add(20000, QStringLiteral("'a', i"));
    Db::exec(QStringLiteral("ANALYZE scratch"));
    add(200000, QStringLiteral("i, 'b'"));
    {
        // The clone opens the same file under a separate name. It goes out of scope before
        // removeDatabase, so no open handle remains when the name is removed.
        QSqlDatabase other = QSqlDatabase::cloneDatabase(QSqlDatabase::database(), QStringLiteral("other"));
        QVERIFY(other.open());
        Db::exec(QStringLiteral("ANALYZE scratch"), {}, QStringLiteral("other"));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
    // The main connection still plans with the statistics it read before, so it picks scratch_y.
    // Only after reloadStatistics does it switch to scratch_x.
    QVERIFY2(plan().contains(QLatin1String("scratch_y")), qPrintable(plan()));
    Db::reloadStatistics();
    QVERIFY2(plan().contains(QLatin1String("scratch_x")), qPrintable(plan()));
}

void TestDb::likeFindsAlike_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("found");
    // A backslash is a plain character; % and _ stay wildcards; case does not count.
    QTest::newRow("backslash") << QStringLiteral("%C:\\d%") << QStringList{QStringLiteral("路径C:\\data公司")};
    QTest::newRow("backslash alone") << QStringLiteral("%\\%") << QStringList{QStringLiteral("路径C:\\data公司")};
    QTest::newRow("backslash before wildcard") << QStringLiteral("%:\\_a%") << QStringList{QStringLiteral("路径C:\\data公司")};
    // _ stands for exactly one character, so "a_b" matches "a_b" and "axb" but not "ab".
    QTest::newRow("underscore any one") << QStringLiteral("a_b") << QStringList{QStringLiteral("a_b"), QStringLiteral("axb")};
    QTest::newRow("percent any run") << QStringLiteral("100%") << QStringList{QStringLiteral("100%纯")};
    QTest::newRow("case") << QStringLiteral("%Data%") << QStringList{QStringLiteral("路径C:\\data公司")};
}

void TestDb::likeFindsAlike()
{
    QFETCH(QString, pattern);
    QFETCH(QStringList, found);
    Fixture fx;
    // The same five names are inserted for every row, so each pattern is tried against identical
    // data.
    for (const char* name : {"路径C:\\data公司", "100%纯", "a_b", "axb", "ab"})
        Db::insertWithNewID(QStringLiteral("T_Customer"), {QStringLiteral("Customer_Name")}, {QString::fromUtf8(name)});
    const SqlDialect d = SqlDialect::of(Db::connection());
    // likeNoCase builds a case-insensitive LIKE for the backend on Customer_Name, with the pattern
    // bound as a parameter.
    QSqlQuery q = Db::exec(QStringLiteral("select Customer_Name from T_Customer where %1 order by Customer_Name")
                               .arg(d.likeNoCase(QStringLiteral("Customer_Name"))),
                           {pattern});
    QStringList names;
    while (q.next()) names << q.value(0).toString();
    // The expected list is sorted before being compared with the query's ordered names.
    found.sort();
    QCOMPARE(names, found);
}

// A pasted NUL character is stored as nothing, alike on both backends, wherever text is bound.
void TestDb::nulCharacterDropped()
{
    Fixture fx;
    // The name has a NUL character between two CJK characters.
    const QString name = QStringLiteral("甲") + QChar(0) + QStringLiteral("乙");
    const int id = Db::insertWithNewID(QStringLiteral("T_Customer"), {QStringLiteral("Customer_Name")}, {name});
    QCOMPARE(Db::scalar(QStringLiteral("select Customer_Name from T_Customer where ID = ?"), {id}).toString(), QStringLiteral("甲乙"));
    // Binding the same NUL-containing string in a WHERE clause still finds the row, so the NUL is
    // also dropped from bound search values.
    QCOMPARE(Db::scalar(QStringLiteral("select ID from T_Customer where Customer_Name = ?"), {name}).toInt(), id);
}

TKW_TEST_MAIN(TestDb)
#include "test_db.moc"
