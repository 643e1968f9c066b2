#pragma once
// What the tests of the customer import share: the fixture workbooks, crafted workbooks, the
// stored customers and the import window run as a user runs it.
#include "Db.h"
#include "Fixture.h"
#include "ViewLoaders.h"
#include "Workbook.h"
#include "WorkbookImport.h"
#include "frmInport.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>

namespace ImportTest {

inline QString testsFolder() { return QFileInfo(QStringLiteral(__FILE__)).dir().absolutePath(); }

// What the import's refusal adds once the file's customers began to come: none of them was kept.
const QString NothingImported = QStringLiteral("\n本文件中的客户都没有导入，请修改文件后重新导入。");

// Workbooks written by spreadsheet programs (see workbooks/README.md).
inline QString fixture(const QString& name) { return testsFolder() + QStringLiteral("/workbooks/") + name; }

// Writes a crafted or large workbook with the hostile_workbooks script.
inline QString craftWorkbook(const QString& kind, const QString& path, int rows = 0)
{
    QStringList args{testsFolder() + QStringLiteral("/hostile_workbooks.py"), kind, path};
    if (rows > 0) args << QString::number(rows);
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), args);
    if (!p.waitForFinished(120000) || p.exitCode() != 0) qFatal("hostile_workbooks failed: %s", p.readAllStandardError().constData());
    return path;
}

// Writes `bytes` to `path`, whole.
inline QString written(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Rows of `columns` cells from their first cells.
inline Workbook::Cells padded(const QList<QStringList>& rows, int columns)
{
    Workbook::Cells out;
    for (QStringList r : rows) {
        while (r.size() < columns) r << QString();
        out << r;
    }
    return out;
}

// The sheet read from `path` with `columns` columns is `rows`, their missing cells empty.
inline void compareSheet(const QString& path, const QList<QStringList>& rows, int columns)
{
    Workbook::Cells cells;
    try {
        cells = Workbook::readActiveSheet(path, columns);
    } catch (const WorkbookError& e) {
        QFAIL(qPrintable(e.message()));
    }
    QCOMPARE(cells, padded(rows, columns));
}

// The sheet of Excel's pages excel-values.htm, .mht and -book.mht: each value as Excel gives it
// beside the text its number format shows.
inline QList<QStringList> excelValues()
{
    return {{"客户名称", "比例", "金额", "帐号", "邮编", "差额", "日期", "时间", "联系人", "已付", "合计", "天数"},
            {"上海青禾机电设备有限公司", "0.155", "1234.5", "6222021234567890000", "22", "-42", "2024/3/5", "14:30:00", "陈立新 ",
             "TRUE", "0.155", "3"},
            {"北京远望科技有限公司", "0.05", "-1234.5", "3.33333333333333", "100080", "42", "2024/3/5", "9:30:00", "0012", "FALSE",
             "2", "22"}};
}

// Every stored customer, in ID order: the twelve imported columns, then kind, province,
// link key and owner.
inline QList<QStringList> customers()
{
    QList<QStringList> out;
    QSqlQuery q = Db::exec(QStringLiteral(
        "SELECT Customer_Name, Customer_JC, Customer_Address, Office_Tel, Office_Fax, Office_Zip, Office_Person, KHh, Zh,"
        " Swdjh, Office_Email, Web_Url, Customer_Kind, Customer_Province, FjFlag, AddRen FROM T_Customer ORDER BY ID"));
    while (q.next()) {
        QStringList row;
        for (int i = 0; i < 16; ++i) row << q.value(i).toString();
        out << row;
    }
    return out;
}

inline QStringList names()
{
    QStringList out;
    for (const QStringList& c : customers()) out << c.at(0);
    return out;
}

// Runs the import window on a workbook the way a user does.
inline void runImport(frmInport& dlg, const QString& path)
{
    dlg.Text1->setText(path);
    QTest::mouseClick(dlg.Command1, Qt::LeftButton);
}

// Keeps the customer list's loader hook of the run and puts it back afterwards.
struct LoaderSpy {
    LoaderSpy()
        : saved(Loaders::FillCustomerGrid)
    {
        Loaders::FillCustomerGrid = [this](const SqlFilter& f) { calls << f.clause; };
    }
    ~LoaderSpy() { Loaders::FillCustomerGrid = saved; }
    std::function<void(const SqlFilter&)> saved;
    QStringList calls;
};

// The workbook at `path` imported through the window says "导入成功。", reloads the list once
// and stores `expected` (the twelve columns, missing cells empty).
inline void importedThroughWindow(const QString& path, const QList<QStringList>& expected)
{
    Fixture fx;
    fx.signIn(QStringLiteral("Admin"));
    LoaderSpy loader;
    frmInport dlg;
    runImport(dlg, path);
    QCOMPARE(fx.msgs().texts(), QStringList({"导入成功。"}));
    QCOMPARE(loader.calls.size(), 1);
    Workbook::Cells stored;
    for (const QStringList& c : customers()) stored << c.mid(0, CustomerImport::Columns);
    QCOMPARE(stored, padded(expected, CustomerImport::Columns));
}

// A crafted workbook ends in a message naming the file, quickly and under a bounded memory,
// read in the child and imported through the window alike (the import adding that none of
// the customers read before the fault was stored); the program goes on and nothing is stored.
inline void refusedEverywhere(const QString& path, const QString& kind, const QString& fragment)
{
    Workbook::ReadReport report;
    QString message;
    int rows = 0;
    bool customers = false;
    try {
        Workbook::streamIsolated(path, CustomerImport::Columns, [&](const QStringList& row) {
            if (++rows == 2) customers = !row.value(0).isEmpty();
        }, {}, {}, &report);
    } catch (const WorkbookError& e) {
        message = e.message();
    }
    qInfo("%s: %s; read in %.2f s, peak %ld KiB", qPrintable(kind), qPrintable(message), report.seconds, report.peakKiB);
    QVERIFY2(message.contains(fragment) && message.contains(path), qPrintable(message));
    // A library's error code is for the diagnostic output, not for the user.
    QVERIFY2(!message.contains(QStringLiteral("错误代码")), qPrintable(message));

    Fixture fx;
    fx.signIn(QStringLiteral("Admin"));
    LoaderSpy loader;
    frmInport dlg;
    runImport(dlg, path);
    QCOMPARE(fx.msgs().texts(), QStringList({message + (customers ? NothingImported : QString())}));
    QCOMPARE(fx.msgs().requests.at(0).style, int(Msg::Critical));
    QCOMPARE(names(), QStringList());
    QVERIFY(loader.calls.isEmpty());
    QVERIFY(dlg.Command1->isEnabled());
}

// The same for a workbook crafted by the hostile_workbooks script into `path`, removed
// afterwards: some are gigabytes.
inline void craftedRefusedEverywhere(const QString& kind, const QString& path, const QString& fragment)
{
    craftWorkbook(kind, path);
    refusedEverywhere(path, kind, fragment);
    QFile::remove(path);
}

}
