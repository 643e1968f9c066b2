// The benchmark data generator: row counts, repeatability, links between rows, sign-in.
#include "Db.h"
#include "Fixture.h"
#include "Passwords.h"
#include "Pub_Common.h"

#include "DataGen.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSqlRecord>

// Each slot builds its own Fixture and runs Generate on a plan from smallPlan. It then checks the
// resulting tables with plain SQL through Db. The slots share nothing beyond what each Fixture
// sets up.
class TestDataGen : public QObject {
    Q_OBJECT
private slots:
    void fillsCounts();
    void sameSeedSameRows();
    void rowsLinkTogether();
    void usersSignIn();

private:
    // The seed defaults to 7. Passing another value gives a different data set that is still
    // repeatable, which sameSeedSameRows relies on with 99.
    static GenPlan smallPlan(quint64 seed = 7);
    static QByteArray checksum();
    static int rows(const QString& sql) { return Db::scalar(sql).toInt(); }
};

GenPlan TestDataGen::smallPlan(quint64 seed)
{
    GenPlan s;
    // Five generated accounts: fillsCounts expects T_User to hold these plus the one Admin row,
    // and usersSignIn expects them named user001 to user005.
    s.users = 5;
    s.customers = 30;
    s.contracts = 20;
    // With 20 contracts and 2 sub-records each, each of the four sub-record tables ends with 20 ×
    // 2 = 40 rows. With one attachment each, T_fj ends with 20 rows; fillsCounts checks both
    // counts.
    s.subRecordsPerContract = 2;
    s.attachmentsPerContract = 1;
    s.contactRecords = 25;
    s.seed = seed;
    // Every generated account gets this plain password. usersSignIn verifies the stored hashes
    // against KeepAlnum of this text, not against the text as written.
    s.password = QStringLiteral("Gen-Pass 1");
    return s;
}

// Everything generated except the password hashes (their salts are random by design).
QByteArray TestDataGen::checksum()
{
    // Rows are hashed column by column in ID order. Each value is followed by a 0x1F byte so that
    // neighbouring values cannot run together into the same byte stream.
    QCryptographicHash h(QCryptographicHash::Sha256);
    // The T_User and T_dept selects skip ID 1. The T_User select names its columns so that Pwd
    // stays out of the hash.
    const QStringList selects = {
        QStringLiteral("SELECT ID, Zh, Xm, Dept_ID, IsManager, isuse, AddTime FROM T_User WHERE ID > 1"),
        QStringLiteral("SELECT * FROM T_dept WHERE ID > 1"), QStringLiteral("SELECT * FROM T_UserManager"),
        QStringLiteral("SELECT * FROM T_PactKindUser"), QStringLiteral("SELECT * FROM T_UserPurview"),
        QStringLiteral("SELECT * FROM T_Customer"), QStringLiteral("SELECT * FROM T_Pact"),
        QStringLiteral("SELECT * FROM T_PactBalancePlan"), QStringLiteral("SELECT * FROM T_PactBalanceFact"),
        QStringLiteral("SELECT * FROM T_PactVary"), QStringLiteral("SELECT * FROM T_PactExec"),
        QStringLiteral("SELECT * FROM T_fj"), QStringLiteral("SELECT * FROM T_CustomerJL")};
    for (const QString& sql : selects) {
        QSqlQuery q = Db::exec(sql + QStringLiteral(" ORDER BY ID"));
        while (q.next()) {
            for (int c = 0; c < q.record().count(); ++c) {
                const QVariant v = q.value(c);
                // Byte-array values are hashed as raw bytes. Every other value is hashed through
                // its string form, so equal text hashes alike whatever its type.
                h.addData(v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8());
                h.addData(QByteArrayView("\x1f", 1));
            }
        }
        // Appending each query's text after its rows marks where one table ends. A row moving from
        // one table to the next therefore changes the digest.
        h.addData(sql.toUtf8());
    }
    return h.result();
}

void TestDataGen::fillsCounts()
{
    Fixture fx;
    // This is read before Generate so that a later check can show generated rights start right
    // after the highest existing ID. On an empty table MAX is NULL, which reads as 0, so the check
    // would then expect 1.
    const int rightsBefore = rows(QStringLiteral("SELECT MAX(ID) FROM T_UserPurview"));
    Generate(smallPlan());
    const QList<QPair<QString, int>> expected = {
        {"T_User", 1 + 5}, {"T_Customer", 30}, {"T_Pact", 20}, {"T_PactBalancePlan", 40}, {"T_PactBalanceFact", 40},
        {"T_PactVary", 40}, {"T_PactExec", 40}, {"T_fj", 20}, {"T_CustomerJL", 25}};
    for (const auto& [table, n] : expected)
        QCOMPARE(rows(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)), n);
    // Besides Admin, at least one generated user must be a manager, and the manager and
    // contract-kind tables must not be empty.
    QVERIFY(rows(QStringLiteral("SELECT COUNT(*) FROM T_User WHERE IsManager = 1 AND Zh <> 'Admin'")) >= 1);
    QVERIFY(rows(QStringLiteral("SELECT COUNT(*) FROM T_UserManager")) >= 1);
    QVERIFY(rows(QStringLiteral("SELECT COUNT(*) FROM T_PactKind")) >= 1);
    // New rows continue after the delivered ones and leave those untouched.
    QCOMPARE(rows(QStringLiteral("SELECT MIN(ID) FROM T_UserPurview WHERE User_ZH <> 'Admin'")), rightsBefore + 1);
    QCOMPARE(rows(QStringLiteral("SELECT COUNT(*) FROM T_User WHERE Zh = 'Admin' AND ID = 1")), 1);

    // A second run adds to the first instead of clashing with it.
    GenPlan more = smallPlan(8);
    // The second run uses seed 8 and two users. It brings customers from 30 to 60 and distinct
    // accounts to 1 + 5 + 2 = 8, so its account names must not repeat those of the first run.
    more.users = 2;
    Generate(more);
    QCOMPARE(rows(QStringLiteral("SELECT COUNT(*) FROM T_Customer")), 60);
    QCOMPARE(rows(QStringLiteral("SELECT COUNT(DISTINCT Zh) FROM T_User")), 1 + 7);
}

void TestDataGen::sameSeedSameRows()
{
    QByteArray first, second, other;
    {
        // Each block opens a fresh Fixture, so every checksum covers one generation run only.
        Fixture fx;
        Generate(smallPlan());
        first = checksum();
    }
    {
        Fixture fx;
        Generate(smallPlan());
        second = checksum();
    }
    {
        Fixture fx;
        Generate(smallPlan(99));
        other = checksum();
    }
    // Comparing hex strings makes a failure print readable digests. A different seed (99) must
    // change at least one hashed value.
    QCOMPARE(second.toHex(), first.toHex());
    QVERIFY(other != first);
}

void TestDataGen::rowsLinkTogether()
{
    Fixture fx;
    Generate(smallPlan());
    // Link keys: 32 upper-case hex digits, one per contract, carried by its sub-records and files.
    const QRegularExpression key(QStringLiteral("^[0-9A-F]{32}$"));
    // The union checks both the contract flags and the customer FjFlag values against the pattern.
    // A failing value is printed as the message.
    QSqlQuery q = Db::exec(QStringLiteral("SELECT Pact_Flag FROM T_Pact UNION ALL SELECT FjFlag FROM T_Customer"));
    while (q.next()) QVERIFY2(key.match(q.value(0).toString()).hasMatch(), qPrintable(q.value(0).toString()));
    QCOMPARE(rows(QStringLiteral("SELECT COUNT(DISTINCT Pact_Flag) FROM T_Pact")), 20);
    for (const QString& t : {QStringLiteral("T_PactBalancePlan"), QStringLiteral("T_PactBalanceFact"),
                             QStringLiteral("T_PactVary"), QStringLiteral("T_PactExec")}) {
        // For each sub-record table, every contract must have exactly 2 rows carrying its flag
        // (subRecordsPerContract), and no row may point to a flag missing from T_Pact.
        QCOMPARE(rows(QStringLiteral("SELECT COUNT(*) FROM T_Pact p WHERE (SELECT COUNT(*) FROM %1 s WHERE s.Pact_Flag = p.Pact_Flag) <> 2").arg(t)), 0);
        QCOMPARE(rows(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE Pact_Flag NOT IN (SELECT Pact_Flag FROM T_Pact)").arg(t)), 0);
    }
    QCOMPARE(rows(QStringLiteral("SELECT COUNT(*) FROM T_fj WHERE FjFlag NOT IN (SELECT Pact_Flag FROM T_Pact)")), 0);
    // Every attachment size must lie from 1024 to 8192 inclusive.
    QCOMPARE(rows(QStringLiteral("SELECT COUNT(*) FROM T_fj WHERE Fj_Size < 1024 OR Fj_Size > 8192")), 0);

    // Owners are generated accounts; a contract's kind is granted to its owner; references hold.
    const QString generated = QStringLiteral("(SELECT Zh FROM T_User WHERE Zh <> 'Admin')");
    // Each entry joins a table with its owner column. For example, the query becomes "SELECT
    // COUNT(*) FROM T_Pact WHERE Pact_AddRen NOT IN (SELECT Zh FROM T_User WHERE Zh <> 'Admin')".
    for (const QString& owner : {QStringLiteral("T_Customer WHERE AddRen"), QStringLiteral("T_Pact WHERE Pact_AddRen"),
                                 QStringLiteral("T_CustomerJL WHERE addren"), QStringLiteral("T_PactBalancePlan WHERE Balance_AddRen"),
                                 QStringLiteral("T_PactExec WHERE PactExec_AddRen")})
        QCOMPARE(rows(QStringLiteral("SELECT COUNT(*) FROM %1 NOT IN %2").arg(owner, generated)), 0);
    // No contract may lack a T_PactKindUser row that grants its kind to the account named in
    // Pact_AddRen.
    QCOMPARE(rows(QStringLiteral("SELECT COUNT(*) FROM T_Pact p WHERE NOT EXISTS (SELECT 1 FROM T_PactKindUser g "
                                  "WHERE g.PactKind_ID = p.Pact_Kind AND g.User_ZH = p.Pact_AddRen)")), 0);
    QCOMPARE(rows(QStringLiteral("SELECT COUNT(*) FROM T_Pact WHERE CustomerID NOT IN (SELECT ID FROM T_Customer)")), 0);
    QCOMPARE(rows(QStringLiteral("SELECT COUNT(*) FROM T_CustomerJL WHERE Customer_ID NOT IN (SELECT ID FROM T_Customer)")), 0);
    // Coded fields name entries of their own dictionary group.
    const QList<QPair<QString, int>> coded = {{"T_Customer WHERE Customer_Kind", 2}, {"T_Pact WHERE Pact_Style", 7},
                                              {"T_Pact WHERE Pact_FKFS", 3},         {"T_Pact WHERE Pact_Statu", 6},
                                              {"T_PactVary WHERE PactVary_Kind", 24}, {"T_PactBalancePlan WHERE Balance_Kind", 26},
                                              {"T_CustomerJL WHERE JLStyle", 32}};
    // The group ID is bound as a parameter. For example, the Pact_Style row checks that every
    // T_Pact.Pact_Style is the ID of a dictionary entry whose UpID is 7.
    for (const auto& [column, group] : coded)
        QCOMPARE(Db::scalar(QStringLiteral("SELECT COUNT(*) FROM %1 NOT IN (SELECT ID FROM T_DataDictionary WHERE UpID = ?)").arg(column),
                            {group}).toInt(), 0);
    // The payment plan of a contract adds up to its amount.
    QCOMPARE(rows(QStringLiteral("SELECT COUNT(*) FROM T_Pact p WHERE ABS(p.Pact_Money - (SELECT SUM(Balance_Money) "
                                  "FROM T_PactBalancePlan b WHERE b.Pact_Flag = p.Pact_Flag)) > 0.001")), 0);
}

void TestDataGen::usersSignIn()
{
    Fixture fx;
    Generate(smallPlan());
    // ORDER BY ID returns accounts in the order they were made, which the final list comparison
    // depends on.
    QSqlQuery q = Db::exec(QStringLiteral("SELECT Zh, Pwd FROM T_User WHERE Zh <> 'Admin' ORDER BY ID"));
    QStringList accounts;
    while (q.next()) {
        accounts << q.value(0).toString();
        // Each hash must accept the reduced plan password and reject a wrong one. A hash that
        // accepted any input would therefore fail here.
        QVERIFY(VerifyPassword(KeepAlnum(QStringLiteral("Gen-Pass 1")), q.value(1).toString()));
        QVERIFY(!VerifyPassword(QStringLiteral("wrong"), q.value(1).toString()));
    }
    QCOMPARE(accounts, (QStringList{"user001", "user002", "user003", "user004", "user005"}));
}

TKW_TEST_MAIN(TestDataGen)
#include "test_datagen.moc"
