// Shared procedures: keys, IDs, permission and in-use tests, combos, file helpers.
#include "Db.h"
#include "Fixture.h"
#include "Fmt.h"
#include "Mod_DataManager.h"
#include "Mod_Main.h"
#include "Pub_Common.h"
#include "Session.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QTimer>
#include <cmath>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QSqlDatabase>
#include <QThread>

// A Qt Test case: each private slot is one test, and a slot named X_data supplies rows through
// QTest::newRow that QTest runs slot X with, once per row.
class TestShared : public QObject {
    Q_OBJECT
private slots:
    void keepAlnum_data();
    void keepAlnum();
    void guidText();
    void regexTest_data();
    void regexTest();
    void number_data();
    void number();
    void decimal_data();
    void decimal();
    void storedTextAsCell_data();
    void storedTextAsCell();
    void typedDate_data();
    void typedDate();
    void getNewId();
    void insertWithNewIdConcurrent();
    void valueInUseAndPurview();
    void dictCombo();
    void pactKindCombo();
    void clearFolder();
    void copyFileBytes();
    void saveFileExtension_data();
    void saveFileExtension();
    void boxTextAsItStands_data();
    void boxTextAsItStands();
};

// Rows pair an input with what KeepAlnum must return: ASCII letters and digits stay, and blanks,
// punctuation, full-width forms and Han characters go. For example "ab c-1" becomes "abc1", and
// "ＡＢ１２" leaves nothing.
void TestShared::keepAlnum_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("blank and punctuation") << "ab c-1" << "abc1";
    QTest::newRow("full-width only") << QStringLiteral("ＡＢ１２") << "";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("chinese mixed") << QStringLiteral("密码a1'|") << "a1";
}

void TestShared::keepAlnum()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(KeepAlnum(in), out);
}

// Draws 200 values and checks that each is 32 characters, has no hyphen or brace, and is already
// upper case. Putting them in a set and expecting 200 entries shows that no two calls returned the
// same value.
void TestShared::guidText()
{
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString g = NewGuidText();
        QCOMPARE(g.size(), 32);
        QVERIFY(!g.contains(QLatin1Char('-')) && !g.contains(QLatin1Char('{')));
        QCOMPARE(g, g.toUpper());
        seen.insert(g);
    }
    QCOMPARE(seen.size(), 200);
}

// The pattern is searched for inside the text, not matched against all of it, since an address
// with words around it still counts. The upper-case row shows that either case passes.
void TestShared::regexTest_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("match");
    QTest::newRow("address among words") << "mail me at Zhang.San@Example.com please" << true;
    QTest::newRow("no at sign") << "zhang.example.com" << false;
    QTest::newRow("upper case") << "A@B.CN" << true;
}

void TestShared::regexTest()
{
    QFETCH(QString, text);
    QFETCH(bool, match);
    QCOMPARE(RegexTest(QString::fromLatin1(EmailPattern), text), match);
}

// Expected texts for Fmt::number. Up to 15 significant digits are kept, so 0.1+0.2 shows "0.3" and
// 1/3 shows fifteen 3s. Large values are written in full, with no exponent, and digits past the
// fifteenth are shown as zeros: 1234567890123456 becomes "1234567890123460". Negative zero shows
// "0", and NaN shows empty text.
void TestShared::number_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("shown");
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("negative zero") << -0.0 << "0";
    QTest::newRow("integer") << 42.0 << "42";
    QTest::newRow("fraction") << 0.1 + 0.2 << "0.3";
    QTest::newRow("negative") << -2.5 << "-2.5";
    QTest::newRow("small") << 0.000123 << "0.000123";
    QTest::newRow("third") << 1.0 / 3.0 << "0.333333333333333";
    QTest::newRow("money of 14 digits") << 12345678901234.56 << "12345678901234.6";
    QTest::newRow("15 digits") << 999999999999999.0 << "999999999999999";
    // At 15 significant digits 999999999999999.9 rounds to 10^15, so the carry adds a sixteenth
    // digit to the whole part.
    QTest::newRow("rounds up to 10^15") << 999999999999999.9 << "1000000000000000";
    QTest::newRow("16 digits") << 1234567890123456.0 << "1234567890123460";
    QTest::newRow("identity number") << 1.10105199001011E+17 << "110105199001011000";
    QTest::newRow("bank account") << 6.22202123456789E+18 << "6222021234567890000";
    QTest::newRow("negative large") << -6.22202123456789E+18 << "-6222021234567890000";
    QTest::newRow("10^20") << 1e20 << "100000000000000000000";
    QTest::newRow("not a number") << std::nan("") << "";
}

void TestShared::number()
{
    QFETCH(double, value);
    QFETCH(QString, shown);
    QCOMPARE(Fmt::number(value), shown);
}

// Fmt::decimal keeps four places exactly, even at 19 significant digits, which no double can hold.
// It drops leading and trailing zeros and trims blanks, and it rounds halves away from zero:
// -2.50005 gives -2.5001, and 9.99995 carries to 10. Text that is not a single number yields a
// null QString.
void TestShared::decimal_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");   // null: not a number
    QTest::newRow("as PostgreSQL hands money over") << "12345678901234.5600" << "12345678901234.56";
    QTest::newRow("19 digits") << "999999999999999.9999" << "999999999999999.9999";
    QTest::newRow("negative zero") << "-0.0000" << "0";
    QTest::newRow("whole") << "12" << "12";
    QTest::newRow("leading zeros") << "0012.30" << "12.3";
    QTest::newRow("blanks, fifth place rounds") << " 1.23456 " << "1.2346";
    QTest::newRow("halves away from zero") << "-2.50005" << "-2.5001";
    QTest::newRow("carry into a new digit") << "9.99995" << "10";
    QTest::newRow("point first") << ".5" << "0.5";
    QTest::newRow("exponent") << "1.5e3" << "1500";
    QTest::newRow("tiny") << "1e-9" << "0";
    QTest::newRow("two points") << "1.2.3" << QString();
    QTest::newRow("letters") << "12a" << QString();
    QTest::newRow("lone point") << "." << QString();
}

void TestShared::decimal()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(Fmt::decimal(text, 4), shown);
    // QString's == treats a null string and an empty one as equal, so the first QCOMPARE alone
    // would let an empty result pass the rows that expect null. This second check tells the two
    // apart.
    QCOMPARE(Fmt::decimal(text, 4).isNull(), shown.isNull());
}

// Fmt::cell shows a valid stored date or date-time in short form. Month, day and hour lose their
// leading zeros, midnight is dropped, missing seconds show as :00, and a fraction is cut. Any text
// that is not an exact, real date or time comes back unchanged, as the impossible day, hour 24,
// one-digit month and trailing-text rows show.
void TestShared::storedTextAsCell_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("date") << "2026-12-05" << "2026/12/5";
    QTest::newRow("midnight") << "2026-12-05 00:00:00" << "2026/12/5";
    QTest::newRow("date and time") << "2026-12-05 09:05:07" << "2026/12/5 9:05:07";
    QTest::newRow("T and fraction") << "2026-12-05T14:30:15.640" << "2026/12/5 14:30:15";
    QTest::newRow("without seconds") << "2026-01-31 23:59" << "2026/1/31 23:59:00";
    QTest::newRow("no such day") << "2026-02-30" << "2026-02-30";
    QTest::newRow("no such hour") << "2026-12-05 24:00:00" << "2026-12-05 24:00:00";
    QTest::newRow("one-digit month is text") << "2026-1-05" << "2026-1-05";
    QTest::newRow("trailing text") << "2026-12-05 abc" << "2026-12-05 abc";
    QTest::newRow("fraction without digits") << "2026-12-05 09:05:07." << "2026-12-05 09:05:07.";
    QTest::newRow("number text") << "0123.50" << "0123.50";
    QTest::newRow("full-width digits") << QStringLiteral("２０２６-12-05") << QStringLiteral("２０２６-12-05");
    QTest::newRow("empty") << "" << "";
}

void TestShared::storedTextAsCell()
{
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QCOMPARE(Fmt::cell(stored), shown);
}

// Slash, dot and hyphen separators are all read, and a month or day may have one or two digits. A
// time needs both hours and minutes, and a fraction of a second is dropped. An invalid QDateTime
// marks text that must be refused.
void TestShared::typedDate_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QDateTime>("read");   // invalid: not a date
    const QDate d(2026, 1, 5);
    QTest::newRow("short form") << "2026/1/5" << QDateTime(d, QTime(0, 0));
    QTest::newRow("blanks and dots") << " 2026.01.05 " << QDateTime(d, QTime(0, 0));
    QTest::newRow("with time") << "2026-1-5 9:05" << QDateTime(d, QTime(9, 5));
    QTest::newRow("T, seconds, fraction") << "2026-01-05T09:05:07.5" << QDateTime(d, QTime(9, 5, 7));
    QTest::newRow("blanks before the time") << "2026/1/5   23:59:59" << QDateTime(d, QTime(23, 59, 59));
    QTest::newRow("T without a time") << "2026-01-05 T" << QDateTime();
    QTest::newRow("hour without minutes") << "2026-01-05 12" << QDateTime();
    QTest::newRow("month 13") << "2026-13-01" << QDateTime();
    QTest::newRow("hour 25") << "2026-01-05 25:00" << QDateTime();
    QTest::newRow("three-digit day") << "2026-01-005" << QDateTime();
    QTest::newRow("two-digit year") << "26-01-05" << QDateTime();
    QTest::newRow("text") << "tomorrow" << QDateTime();
}

void TestShared::typedDate()
{
    QFETCH(QString, typed);
    QFETCH(QDateTime, read);
    QCOMPARE(Fmt::parseDateTime(typed), read);
    // parseDate is held to the date part of the same row, so a row that expects an invalid
    // QDateTime also expects an invalid QDate.
    QCOMPARE(Fmt::parseDate(typed), read.date());
}

// GetNewID gives one more than the largest ID in the table, and 1 when the table is empty. After
// IDs 7 and 3 it gives 8; once 7 is deleted it gives 4, so the top ID becomes free again. A table
// name with further SQL after it must raise DbError and not be run.
void TestShared::getNewId()
{
    Fixture fx;
    QCOMPARE(GetNewID(QStringLiteral("T_Customer")), 1);
    Db::exec(QStringLiteral("insert into T_Customer (ID, Customer_Name) values (?, ?)"), {7, QStringLiteral("甲")});
    Db::exec(QStringLiteral("insert into T_Customer (ID, Customer_Name) values (?, ?)"), {3, QStringLiteral("乙")});
    QCOMPARE(GetNewID(QStringLiteral("T_Customer")), 8);
    QCOMPARE(GetNewID(QStringLiteral("t_customer")), 8);   // table names ignore case
    Db::exec(QStringLiteral("delete from T_Customer where ID = 7"));
    QCOMPARE(GetNewID(QStringLiteral("T_Customer")), 4);   // the largest ID comes back
    QVERIFY_THROWS_EXCEPTION(DbError, GetNewID(QStringLiteral("T_Customer; drop table T_User")));
}

namespace {
// Inserts rows on its own connection as a second client would.
class Inserter : public QThread {
public:
    // The name serves both as the thread's connection name and as the prefix of each inserted
    // customer name.
    Inserter(QString name, int count) : m_name(std::move(name)), m_count(count) {}
    // Set when opening the connection or an insert fails. The test reads it only after wait() has
    // returned.
    QString error;
    // IDs that insertWithNewID returned, in insertion order.
    QList<int> ids;
protected:
    // Opens its own connection on this thread, because a Qt database connection may be used only
    // by the thread that made it. It then inserts m_count rows named "<name>-<i>" through that
    // connection and stops at the first DbError. The connection is closed at the end but stays
    // registered; the test removes it.
    void run() override
    {
        const bool pg = TestEnv::postgres();
        QString err;
        if (!OpenConnection(m_name, pg, AppPath(), TestEnv::pgServer(), TestEnv::pgUser(), TestEnv::pgPassword(), &err)) {
            error = err;
            return;
        }
        try {
            for (int i = 0; i < m_count; ++i)
                ids << Db::insertWithNewID(QStringLiteral("T_Customer"), {QStringLiteral("Customer_Name")},
                                           {QStringLiteral("%1-%2").arg(m_name).arg(i)}, m_name);
        } catch (const DbError& e) {
            error = e.message();
        }
        QSqlDatabase::database(m_name).close();
    }
private:
    QString m_name;
    int m_count;
};
}

// Two threads insert 150 rows each at the same time, so each must get an ID of its own under
// contention. Afterwards the count, the distinct count and the largest ID must all be 300: no ID
// is lost, repeated or skipped above 300.
void TestShared::insertWithNewIdConcurrent()
{
    Fixture fx;
    const int perClient = 150;
    {
        // The threads live only inside this block. Their connection names are removed only once
        // both threads have finished.
        Inserter a(QStringLiteral("client-a"), perClient), b(QStringLiteral("client-b"), perClient);
        a.start();
        b.start();
        // Each wait allows two minutes. A timeout returns false, so a stuck client fails the test
        // instead of hanging it.
        QVERIFY(a.wait(120000) && b.wait(120000));
        QVERIFY2(a.error.isEmpty(), qPrintable(a.error));
        QVERIFY2(b.error.isEmpty(), qPrintable(b.error));
        QSet<int> all;
        // a.ids + b.ids joins both lists. A set of 300 means that no ID was given twice, within
        // one client or across both.
        for (int id : a.ids + b.ids) all.insert(id);
        QCOMPARE(all.size(), 2 * perClient);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("client-a"));
    QSqlDatabase::removeDatabase(QStringLiteral("client-b"));
    QCOMPARE(Db::scalar(QStringLiteral("select count(*) from T_Customer")).toInt(), 2 * perClient);
    QCOMPARE(Db::scalar(QStringLiteral("select count(distinct ID) from T_Customer")).toInt(), 2 * perClient);
    QCOMPARE(Db::scalar(QStringLiteral("select max(ID) from T_Customer")).toInt(), 2 * perClient);

    // Inside a transaction a clash is retried without spoiling the transaction.
    Db::Transaction tx;
    // Run on the default connection inside the transaction. It must give the next free ID, 301,
    // and the commit must still succeed.
    const int id = Db::insertWithNewID(QStringLiteral("T_Customer"), {QStringLiteral("Customer_Name")}, {QStringLiteral("x")});
    tx.commit();
    QCOMPARE(id, 2 * perClient + 1);
}

// IsValueInUse reports whether any row holds the value in the named column, and a column argument
// with more SQL in it must raise DbError. HasPurview grants Admin rights 19 and 15 whatever the
// case of the account name. It denies 19 to a newly added account, and an account name made of
// quotes must not match anything.
void TestShared::valueInUseAndPurview()
{
    Fixture fx;
    Db::exec(QStringLiteral("insert into T_Pact (ID, CustomerID, Pact_Name) values (1, 5, 'p')"));
    QVERIFY(IsValueInUse(5, QStringLiteral("T_Pact"), QStringLiteral("CustomerID")));
    QVERIFY(!IsValueInUse(6, QStringLiteral("T_Pact"), QStringLiteral("CustomerID")));
    QVERIFY_THROWS_EXCEPTION(DbError, IsValueInUse(5, QStringLiteral("T_Pact"), QStringLiteral("CustomerID=5 or 1")));

    fx.addUser(QStringLiteral("wang"), QStringLiteral("pw1"));
    QVERIFY(HasPurview(QStringLiteral("Admin"), 19));
    QVERIFY(HasPurview(QStringLiteral("admin"), 15));   // accounts ignore case
    QVERIFY(!HasPurview(QStringLiteral("wang"), 19));
    QVERIFY(!HasPurview(QStringLiteral("x' or '1'='1"), 19));
}

void TestShared::dictCombo()
{
    Fixture fx;
    QComboBox c;
    // The second argument picks the item to select: the item whose data is 11 becomes current.
    FillDictCombo(7, 11, &c);
    QVERIFY(c.count() >= 3);
    QCOMPARE(c.currentText(), QStringLiteral("付款业务"));
    QCOMPARE(c.currentData().toInt(), 11);
    QComboBox none;
    // No item has data 9999, so the list is still filled but nothing is selected and the current
    // index stays -1.
    FillDictCombo(2, 9999, &none);
    QVERIFY(none.count() > 0);
    QCOMPARE(none.currentIndex(), -1);
    QVERIFY(none.findData(14) >= 0);   // the kind of imported customers
}

// boss manages li, yet boss's list holds only the one kind granted to boss itself, selected by
// passing its ID 2. li holds kinds 1 and 3, and the second item's data is 3, so they come in order
// of ID.
void TestShared::pactKindCombo()
{
    Fixture fx;
    fx.addUser(QStringLiteral("li"), QStringLiteral("pw"));
    fx.addUser(QStringLiteral("boss"), QStringLiteral("pw"));
    Db::exec(QStringLiteral("insert into T_PactKind (ID, PactKind_Name) values (1, '销售合同'), (2, '采购合同'), (3, '租赁合同')"));
    Db::exec(QStringLiteral("insert into T_PactKindUser (ID, PactKind_ID, User_ZH) values (1, 1, 'li'), (2, 3, 'li'), (3, 2, 'boss')"));
    fx.addManaged(QStringLiteral("boss"), QStringLiteral("li"));
    fx.signIn(QStringLiteral("boss"));
    QComboBox c;
    FillPactKindCombo(2, &c);
    QCOMPARE(c.count(), 1);   // only the kinds granted to the account itself
    QCOMPARE(c.currentText(), QStringLiteral("采购合同"));
    fx.signIn(QStringLiteral("li"));
    QComboBox d;
    FillPactKindCombo(0, &d);
    QCOMPARE(d.count(), 2);
    QCOMPARE(d.itemData(1).toInt(), 3);
}

// ClearFolder creates the folder when it is missing; the name, with its blank, semicolon and
// shell-like words, must be taken as one literal path. A second call removes every file, including
// one with unusual characters in its name, and leaves subfolders in place.
void TestShared::clearFolder()
{
    QTemporaryDir dir;
    const QString temp = dir.path() + QStringLiteral("/te mp;rm -rf x");
    ClearFolder(temp);   // made when missing
    QVERIFY(QDir(temp).exists());
    for (const char* n : {"1■〓a.doc", "b.txt"}) {
        QFile f(temp + QLatin1Char('/') + QString::fromUtf8(n));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    QDir(temp).mkdir(QStringLiteral("sub"));
    ClearFolder(temp);
    QCOMPARE(QDir(temp).entryList(QDir::Files).size(), 0);
    QVERIFY(QDir(temp + QStringLiteral("/sub")).exists());   // subfolders stay
}

void TestShared::copyFileBytes()
{
    QTemporaryDir dir;
    const QString src = dir.path() + QStringLiteral("/PactDB.db"), dst = dir.path() + QStringLiteral("/copy.db");
    QByteArray bytes;
    // char(i * 7) wraps modulo 256, so the source holds a repeating pattern of many byte values,
    // not one filler byte.
    for (int i = 0; i < 100000; ++i) bytes.append(char(i * 7));
    QFile f(src);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    QFile old(dst);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(300000, 'z'));   // a longer old target is replaced wholly
    old.close();
    CopyFileBytes(src, dst);
    QFile c(dst);
    QVERIFY(c.open(QIODevice::ReadOnly));
    // An exact match after writing over a 300000-byte file shows the target was cut to the
    // source's length, not overwritten in place.
    QCOMPARE(c.readAll(), bytes);
    // Both a missing source and an empty one must throw std::runtime_error.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, CopyFileBytes(dir.path() + QStringLiteral("/missing"), dst));
    QFile empty(dir.path() + QStringLiteral("/empty"));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, CopyFileBytes(empty.fileName(), dst));
}

// saveFile adds the extension of the filter's first pattern only when the chosen name has none. A
// name with its own extension, in any case, is kept. A trailing dot gets the extension after it,
// and a dot in a folder name does not count. "*.*" adds nothing, and an empty answer, meaning the
// dialog was cancelled, stays empty.
void TestShared::saveFileExtension_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("saved");
    QTest::newRow("no extension") << "Excel文档|*.xls" << "/tmp/列表" << "/tmp/列表.xls";
    QTest::newRow("own extension kept") << "Excel文档|*.xls" << "/tmp/列表.txt" << "/tmp/列表.txt";
    QTest::newRow("same extension, other case") << "Excel文档|*.xls" << "/tmp/a.XLS" << "/tmp/a.XLS";
    QTest::newRow("trailing dot") << "Excel文档|*.xls" << "/tmp/a." << "/tmp/a.xls";
    QTest::newRow("dot in the folder only") << "Excel文档|*.xls" << "/tmp/v1.2/list" << "/tmp/v1.2/list.xls";
    QTest::newRow("first of several patterns") << "表格|*.xls;*.xlsx" << "/tmp/a" << "/tmp/a.xls";
    QTest::newRow("filter without extension") << "所有文件|*.*" << "/tmp/a" << "/tmp/a";
    QTest::newRow("cancelled") << "Excel文档|*.xls" << "" << "";
}

void TestShared::saveFileExtension()
{
    QFETCH(QString, filter);
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    ScriptedMessages msgs;
    // The scripted answer serves one prompt, so it is set again before openFile.
    msgs.file(typed);
    QCOMPARE(Msg::saveFile(filter), saved);
    // Opening a file takes the name as chosen.
    msgs.file(typed);
    QCOMPARE(Msg::openFile(filter), typed);
}

void TestShared::boxTextAsItStands_data()
{
    QTest::addColumn<bool>("input");
    QTest::newRow("message box") << false;
    QTest::newRow("input box") << true;
}

// A message or prompt quoting a file's name or a server's answer shows it as it stands, not
// as large red text with a link.
void TestShared::boxTextAsItStands()
{
    QFETCH(bool, input);
    const QString text = QStringLiteral("<font color=red size=6>x</font><a href=http://example.com>y</a>");
    bool shown = false;
    Qt::TextFormat format = Qt::AutoText;
    // The box is modal, so Msg::box and Msg::input return only once it closes. A 20 ms repeating
    // timer runs inside the box's event loop, finds the active dialog, and notes whether a label
    // shows the exact markup and in what format. It then rejects the dialog so the call returns.
    QTimer look;
    connect(&look, &QTimer::timeout, &look, [&] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // Before the dialog appears there is no modal widget, and the timer simply fires again.
        if (!box) return;
        for (const QLabel* label : box->findChildren<QLabel*>()) {
            if (label->text() != text) continue;
            shown = true;
            format = label->textFormat();
        }
        box->reject();
    });
    look.start(20);
    if (input) Msg::input(text);
    else Msg::box(text);
    QVERIFY(shown);
    // PlainText shows the tags as characters. Qt::AutoText would render this string as rich text,
    // since it looks like HTML.
    QCOMPARE(format, Qt::PlainText);
}

TKW_TEST_MAIN(TestShared)
#include "test_shared.moc"
