// Backup of the embedded database from the command bar.
#include "CommandHooks.h"
#include "Db.h"
#include "DbBackup.h"
#include "Fixture.h"
#include "Mod_Main.h"
#include "RunCommand.h"
#include "frmFileCopy.h"
#include "test_admin_dialogs.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTextStream>
#include <atomic>
#include <sqlite3.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// integrity_check of a backup and its number of accounts, on a connection of its own.
QPair<QString, int> inspect(const QString& file)
{
    QPair<QString, int> out;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("inspect"));
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next()) out.first = q.value(0).toString();
            if (q.exec(QStringLiteral("select count(*) from T_User")) && q.next()) out.second = q.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("inspect"));
    return out;
}

void addUser(Fixture& fx, const QString& account) { fx.addUser(account, QStringLiteral("pw")); }

// --worker backup FOLDER: opens the database of TKW_HOME, backs it up into the folder and
// prints what the user would read.
int runWorker(const QStringList& args)
{
    if (!OpenDatabase()) return 100;
    QTextStream out(stdout);
    try {
        DbBackup::backupTo(args.value(1));
        out << QStringLiteral("备份成功!");
    } catch (const std::exception& e) {
        out << ErrorText(e);
    }
    return 0;
}

} // namespace

class TestAdminBackup : public QObject {
    Q_OBJECT
private slots:
    void backupFromTheDialog();
    void missingFolder();
    void chooseStartsIn_data();
    void chooseStartsIn();
    void whileAnotherConnectionWrites();
    void failureLeavesNoFile();
    void fullDisk_data();
    void fullDisk();
    void readOnlyEarlierBackup();
    void throughLink();
};

void TestAdminBackup::backupFromTheDialog()
{
    Fixture fx;
    Dialogs dialogs;
    addUser(fx, QStringLiteral("bob"));
    const QString folder = fx.home() + QStringLiteral("/备份");
    QDir().mkpath(folder);
    const QString file = folder + QLatin1Char('/') + DbBackup::fileName(QDate::currentDate());
    QCOMPARE(DbBackup::fileName(QDate(2011, 3, 5)), QStringLiteral("PactDB_2011-3-5.db"));

    dialogs.step = [&](QDialog* d) {
        auto* f = qobject_cast<frmFileCopy*>(d);
        QCOMPARE(f->windowTitle(), QStringLiteral("数据备份"));
        QCOMPARE(QDir::fromNativeSeparators(f->Text1->text()), QDir(AppPath()).filePath(QStringLiteral("databak")));
        // A cancelled choice keeps the text; a chosen folder replaces it.
        QTest::mouseClick(f->Command1, Qt::LeftButton);
        QCOMPARE(QDir::fromNativeSeparators(f->Text1->text()), QDir(AppPath()).filePath(QStringLiteral("databak")));
        fx.msgs().file(folder);
        QTest::mouseClick(f->Command1, Qt::LeftButton);
        QCOMPARE(QDir::fromNativeSeparators(f->Text1->text()), folder);
        QTest::mouseClick(f->Command2, Qt::LeftButton);
        QVERIFY(f->isHidden());
    };
    CommandHooks::ShowFileCopy();
    QCOMPARE(fx.msgs().requests.at(0).kind, Msg::Kind::Folder);
    QCOMPARE(fx.msgs().requests.at(0).text, QStringLiteral("选择备份路径"));

    if (TestEnv::postgres()) {
        // The server's database is not copied from here.
        QCOMPARE(fx.msgs().texts(), QStringList{"此备份仅用于单机版。"});
        QCOMPARE(fx.msgs().requests.last().style, int(Msg::Critical));
        QVERIFY(QDir(folder).isEmpty());
        return;
    }
    QCOMPARE(fx.msgs().texts(), QStringList{"备份成功!"});
    QCOMPARE(fx.msgs().requests.last().style, int(Msg::OkOnly | Msg::Question));
    QCOMPARE(inspect(file), qMakePair(QStringLiteral("ok"), 2));

    // A second backup of the day replaces the first, and nothing else stays in the folder.
    addUser(fx, QStringLiteral("carol"));
    dialogs.step = [&](QDialog* d) {
        auto* f = qobject_cast<frmFileCopy*>(d);
        f->Text1->setText(QDir::toNativeSeparators(folder));
        QTest::mouseClick(f->Command2, Qt::LeftButton);
    };
    CommandHooks::ShowFileCopy();
    QCOMPARE(inspect(file), qMakePair(QStringLiteral("ok"), 3));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{DbBackup::fileName(QDate::currentDate())});
}

void TestAdminBackup::missingFolder()
{
    if (TestEnv::postgres()) QSKIP("the backup copies the embedded database only");
    Fixture fx;
    Dialogs dialogs;
    dialogs.step = [&](QDialog* d) { QTest::mouseClick(qobject_cast<frmFileCopy*>(d)->Command2, Qt::LeftButton); };
    CommandHooks::ShowFileCopy();
    const QString databak = QDir(AppPath()).filePath(QStringLiteral("databak"));
    QCOMPARE(fx.msgs().texts(), QStringList{QStringLiteral("找不到路径：%1").arg(QDir::toNativeSeparators(databak))});
    QCOMPARE(fx.msgs().requests.last().style, int(Msg::Critical));
    QVERIFY(!QFileInfo::exists(databak));
}

void TestAdminBackup::chooseStartsIn_data()
{
    QTest::addColumn<QString>("made");    // folders made in the program's folder
    QTest::addColumn<QString>("typed");   // typed over the suggested folder, under the program's folder ("-": left as it is)
    QTest::addColumn<QString>("start");   // the folder the dialog opens in, under the program's folder
    QTest::newRow("the backup folder") << "databak" << "-" << "databak";
    QTest::newRow("no backup folder: the program's") << "" << "-" << "";
    QTest::newRow("a folder typed") << "databak,备份" << "备份" << "备份";
    QTest::newRow("a folder typed that is not there yet") << "databak,备份" << "备份/新" << "备份";
    QTest::newRow("box emptied") << "databak" << "" << "databak";
}

// The dialog opens at the folder in the box, not in the folder the program was started from.
void TestAdminBackup::chooseStartsIn()
{
    QFETCH(QString, made);
    QFETCH(QString, typed);
    QFETCH(QString, start);
    Fixture fx;
    Dialogs dialogs;
    for (const QString& folder : made.split(QLatin1Char(','), Qt::SkipEmptyParts))
        QVERIFY(QDir(fx.home()).mkpath(folder));
    dialogs.step = [&](QDialog* d) {
        auto* f = qobject_cast<frmFileCopy*>(d);
        if (typed != QLatin1String("-"))
            f->Text1->setText(typed.isEmpty() ? typed : QDir::toNativeSeparators(fx.home() + QLatin1Char('/') + typed));
        QTest::mouseClick(f->Command1, Qt::LeftButton);
        f->reject();
    };
    CommandHooks::ShowFileCopy();
    QCOMPARE(fx.msgs().requests.size(), 1);
    QCOMPARE(fx.msgs().requests.at(0).kind, Msg::Kind::Folder);
    QCOMPARE(fx.msgs().requests.at(0).dir, QDir::cleanPath(fx.home() + QLatin1Char('/') + start));
}

void TestAdminBackup::whileAnotherConnectionWrites()
{
    if (TestEnv::postgres()) QSKIP("the backup copies the embedded database only");
    Fixture fx;
    const QString folder = fx.home() + QStringLiteral("/bak");
    QDir().mkpath(folder);

    // Another connection keeps adding departments in small transactions.
    std::atomic<bool> stop{false};
    std::atomic<int> written{0};
    const QByteArray path = QFile::encodeName(fx.home() + QStringLiteral("/PactDB.db"));
    std::thread writer([&] {
        sqlite3* db = nullptr;
        if (sqlite3_open(path.constData(), &db) != SQLITE_OK) return;
        sqlite3_busy_timeout(db, 5000);
        sqlite3_exec(db, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
        for (int i = 0; i < 5000 && !stop; ++i) {
            const QByteArray sql = QStringLiteral("begin; insert into T_dept (ID, mc) values (%1, 'd%1'); "
                                                  "insert into T_dept (ID, mc) values (%2, 'e%1'); commit;")
                                       .arg(1000 + 2 * i).arg(1001 + 2 * i).toUtf8();
            if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK) ++written;
            else sqlite3_exec(db, "rollback", nullptr, nullptr, nullptr);
        }
        sqlite3_close(db);
    });
    while (written < 20) QThread::msleep(1);
    for (int i = 0; i < 3; ++i) {
        const QString file = DbBackup::backupTo(folder);
        QCOMPARE(inspect(file).first, QStringLiteral("ok"));
        // Whole transactions only: departments come in pairs.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("pairs"));
        db.setDatabaseName(file);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("select count(*) from T_dept where ID >= 1000")) && q.next());
        QCOMPARE(q.value(0).toInt() % 2, 0);
        q = QSqlQuery();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("pairs"));
    }
    stop = true;
    writer.join();
    QVERIFY(written > 20);
}

void TestAdminBackup::failureLeavesNoFile()
{
    if (TestEnv::postgres()) QSKIP("the backup copies the embedded database only");
    Fixture fx;
    const QString folder = fx.home() + QStringLiteral("/bak");
    // The name of the day's backup is taken by a folder: the copy cannot be put in place.
    QDir().mkpath(folder + QLatin1Char('/') + DbBackup::fileName(QDate::currentDate()) + QStringLiteral("/x"));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, DbBackup::backupTo(folder));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
    // A file where the folder should be.
    QFile plain(fx.home() + QStringLiteral("/plain"));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, DbBackup::backupTo(plain.fileName()));
}

// The backup's disk fills up (or fails), at whatever point of the copy: the program's own
// words alone, the day's earlier backup as it was and nothing left beside it, no journal of
// the copy either.
void TestAdminBackup::fullDisk_data()
{
    QTest::addColumn<qint64>("room");   // the copy is about 250 kB
    QTest::addColumn<int>("error");
    const QString full = QStringLiteral("备份失败：磁盘已满，无法写入 %1。请腾出磁盘空间后重试。");
    QTest::addColumn<QString>("message");
    QTest::newRow("full at once") << qint64(0) << ENOSPC << full;
    QTest::newRow("after two pages") << qint64(8192) << ENOSPC << full;
    QTest::newRow("after half the copy") << qint64(128 * 1024) << ENOSPC << full;
    QTest::newRow("after the pages, at the copy's last steps") << qint64(256 * 1024) << ENOSPC << full;
    QTest::newRow("a disk that fails") << qint64(8192) << EIO << QStringLiteral("备份失败：无法写入 %1");
}

void TestAdminBackup::fullDisk()
{
    if (TestEnv::postgres()) QSKIP("the backup copies the embedded database only");
    QFETCH(qint64, room);
    QFETCH(int, error);
    QFETCH(QString, message);
    Fixture fx;
    const QString folder = fx.home() + QStringLiteral("/bak");
    QDir().mkpath(folder);
    const QString file = DbBackup::backupTo(folder);
    const QByteArray before = fileBytes(file);
    addUser(fx, QStringLiteral("bob"));

    const QProcessEnvironment env = fullDiskEnvironment(folder + QLatin1Char('/'), room, error);
    QVERIFY2(!env.isEmpty(), "the full-disk shim was not built");
    QCOMPARE(runSelfAsWorker({QStringLiteral("backup"), folder}, env), message.arg(QDir::toNativeSeparators(file)));
    QVERIFY(fileBytes(file) == before);
    QCOMPARE(folderEntries(folder), QStringList{DbBackup::fileName(QDate::currentDate())});
}

// The day's earlier backup made read-only is kept, and the user reads why in Chinese alone.
void TestAdminBackup::readOnlyEarlierBackup()
{
    if (TestEnv::postgres()) QSKIP("the backup copies the embedded database only");
    Fixture fx;
    const QString folder = fx.home() + QStringLiteral("/bak");
    QDir().mkpath(folder);
    const QString file = DbBackup::backupTo(folder);
    QVERIFY(::chmod(QFile::encodeName(file).constData(), 0444) == 0);
    const QByteArray before = fileBytes(file);
    addUser(fx, QStringLiteral("bob"));
    QString refusal;
    try {
        DbBackup::backupTo(folder);
    } catch (const std::runtime_error& e) {
        refusal = QString::fromStdString(e.what());
    }
    QCOMPARE(refusal, QStringLiteral("备份失败：无法写入 %1").arg(QDir::toNativeSeparators(file)));
    QVERIFY(fileBytes(file) == before);
    QCOMPARE(folderEntries(folder), QStringList{DbBackup::fileName(QDate::currentDate())});
}

// The day's backup aimed by a link at another disk: the copy goes where the link points and
// the link stays.
void TestAdminBackup::throughLink()
{
    if (TestEnv::postgres()) QSKIP("the backup copies the embedded database only");
    Fixture fx;
    const QString folder = fx.home() + QStringLiteral("/bak");
    const QString usb = fx.home() + QStringLiteral("/usb");
    QDir().mkpath(folder);
    QDir().mkpath(usb);
    const QString name = DbBackup::fileName(QDate::currentDate());
    const QString real = usb + QStringLiteral("/real.db");
    QVERIFY(QFile::rename(DbBackup::backupTo(usb), real));
    QCOMPARE(inspect(real).second, 1);
    const QString link = folder + QLatin1Char('/') + name;
    QVERIFY(::symlink("../usb/real.db", QFile::encodeName(link).constData()) == 0);

    addUser(fx, QStringLiteral("bob"));
    QCOMPARE(DbBackup::backupTo(folder), link);
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(inspect(real), qMakePair(QStringLiteral("ok"), 2));
    QCOMPARE(folderEntries(folder), QStringList{name});
    QCOMPARE(folderEntries(usb), QStringList{QStringLiteral("real.db")});
}

TKW_TEST_MAIN_WITH_WORKER(TestAdminBackup, runWorker)
#include "test_admin_backup.moc"
