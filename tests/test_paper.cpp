// Lists a user can read: the default widths hold dates, amounts and headers whole, and the
// printed list shows every cell of its first page whole, with the PDF's text searchable.
#include "BenchUtil.h"
#include "DataGen.h"
#include "Db.h"
#include "Fixture.h"
#include "ListGrid.h"
#include "PagingState.h"
#include "PreviewDocument.h"
#include "frmMain.h"
#include "frmPact.h"
#include "frmVSPrintReport.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <memory>

namespace {
const QString Amount = QStringLiteral("12345678.56");
const QDate Day(2025, 12, 31);

// A date, or a date with its time, as the lists show them.
bool isDate(const QString& s)
{
    static const QRegularExpression re(QStringLiteral("^\\d{4}/\\d{1,2}/\\d{1,2}( \\d{1,2}:\\d\\d:\\d\\d)?$"));
    return re.match(s).hasMatch();
}

QString pdfText(const QString& path, int firstPage, int lastPage)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty())
        return {};
    QProcess p;
    p.start(tool, {QStringLiteral("-f"), QString::number(firstPage), QStringLiteral("-l"), QString::number(lastPage),
                   QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}
}

class TestPaper : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void widthsHoldValuesAndHeaders_data();
    void widthsHoldValuesAndHeaders();
    void printedContractListIsWhole();

private:
    ListGrid* mainList(const QString& view);
    std::unique_ptr<Fixture> m_fx;
    QString m_flag;   // the contract that holds the typical values
};

void TestPaper::initTestCase()
{
    m_fx = std::make_unique<Fixture>();
    GenPlan plan;
    plan.users = 3;
    plan.customers = 40;
    plan.contracts = 80;
    plan.subRecordsPerContract = 1;
    plan.password = QStringLiteral("Gen-Pass 1");
    Generate(plan);
    // Every contract and sub-record carries a long amount and a late date.
    {
        QSqlQuery q = Db::exec(QStringLiteral("SELECT Pact_Flag FROM T_Pact ORDER BY ID DESC"));
        QVERIFY(q.next());
        m_flag = q.value(0).toString();
    }
    Db::exec(QStringLiteral("UPDATE T_Pact SET Pact_Money = ?, Pact_BeginTime = ?, Pact_EndTime = ?, Pact_QDTime = ?"),
             {Amount, Day, Day, Day});
    Db::exec(QStringLiteral("UPDATE T_PactBalancePlan SET Balance_Money = ?, Plan_DateTime = ?"), {Amount, Day});
    Db::exec(QStringLiteral("UPDATE T_PactBalanceFact SET Balance_Money = ?, Balance_DateTime = ?"), {Amount, Day});
    Db::exec(QStringLiteral("UPDATE T_PactVary SET PactVary_DateTime = ?"), {Day});
    Db::exec(QStringLiteral("UPDATE T_PactExec SET PactExec_Addtime = ?"), {Day});
    QSqlQuery kinds = Db::exec(QStringLiteral("SELECT ID FROM T_PactKind"));
    while (kinds.next())
        m_fx->grantPactKind(kinds.value(0).toInt(), QStringLiteral("Admin"));
    m_fx->signIn(QStringLiteral("Admin"));
    Bench::signInAdminSeeingAll();
}

void TestPaper::cleanupTestCase()
{
    if (frmMain::isLoaded()) delete frmMain::instance();
    ResetPagingState();
    m_fx.reset();
}

ListGrid* TestPaper::mainList(const QString& view)
{
    frmMain* w = frmMain::instance();
    w->NavigateToNode(view);
    return w->VS1;
}

void TestPaper::widthsHoldValuesAndHeaders_data()
{
    QTest::addColumn<QString>("view");     // a main-window view, or a tab of the contract editor
    QTest::addColumn<bool>("hasAmount");
    QTest::newRow("customer list") << "wlkh" << false;
    QTest::newRow("contract list") << "htk" << true;
    QTest::newRow("plan analysis") << "allHTjsjh" << true;
    QTest::newRow("settlement analysis") << "allHTjsmx" << true;
    QTest::newRow("change analysis") << "allHTbgnr" << true;
    QTest::newRow("execution analysis") << "allHTzxqk" << true;
    QTest::newRow("editor plans") << "VS1" << true;
    QTest::newRow("editor settlements") << "Vs2" << true;
    QTest::newRow("editor changes") << "Vs3" << false;
    QTest::newRow("editor executions") << "Vs4" << false;
}

void TestPaper::widthsHoldValuesAndHeaders()
{
    QFETCH(QString, view);
    QFETCH(bool, hasAmount);
    std::unique_ptr<frmPact> editor;
    ListGrid* g = nullptr;
    if (view.startsWith(QLatin1String("V"), Qt::CaseSensitive)) {
        editor = std::make_unique<frmPact>();
        editor->LoadPactSubGrids(m_flag);
        g = view == QLatin1String("VS1") ? editor->VS1 : view == QLatin1String("Vs2") ? editor->Vs2
          : view == QLatin1String("Vs3") ? editor->Vs3 : editor->Vs4;
    } else {
        g = mainList(view);
    }
    QVERIFY(g && g->dataRows() > 0);

    const QFontMetrics fm(g->font(), g);
    const auto fits = [&](const QString& text, int col) {
        return fm.horizontalAdvance(text) + g->cellMarginPixels() <= g->colPixels(col);
    };
    for (int c = 0; c < g->cols(); ++c)
        QVERIFY2(fits(g->textMatrix(0, c), c), qPrintable(g->textMatrix(0, c)));
    int amounts = 0, dates = 0;
    for (int r = g->fixedRows(); r < g->rows(); ++r) {
        for (int c = 1; c < g->cols(); ++c) {
            const QString text = g->textMatrix(r, c);
            if (!isDate(text) && text != Amount)
                continue;
            QVERIFY2(fits(text, c), qPrintable(QStringLiteral("%1 under %2").arg(text, g->textMatrix(0, c))));
            amounts += text == Amount;
            dates += text != Amount;
        }
    }
    QVERIFY(dates > 0);
    QCOMPARE(amounts > 0, hasAmount);
}

void TestPaper::printedContractListIsWhole()
{
    ListGrid* g = mainList(QStringLiteral("htk"));
    QVERIFY(g->dataRows() > 0);
    frmVSPrintReport w;
    w.VsGrid = g;
    w.strReportTitle1 = QStringLiteral("所有合同信息");
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTRY_VERIFY(w.pageCount() > 0);
    const QString pdf = m_fx->home() + QStringLiteral("/contracts.pdf");
    QVERIFY(w.printToPdf(pdf));

    // The first rows of the list, over the pages that carry their bands of columns.
    PreviewDocument doc;
    doc.build(g, w.strReportTitle1, QString(), QString());
    const PreviewDocument::Page first = doc.paginate(w.printer()).first();
    const int bands = doc.bandCount(w.printer());
    QVERIFY(doc.tableScale(w.printer()) * g->font().pointSizeF() >= PreviewDocument::LegiblePoints - 0.01);
    const QString text = pdfText(pdf, 1, bands);
    if (text.isNull())
        QSKIP("pdftotext is not installed");
    QVERIFY(text.contains(QStringLiteral("客户名称")));
    static const QRegularExpression radicals(QStringLiteral("[\\x{2E80}-\\x{2FDF}]"));
    QVERIFY(!text.contains(radicals));
    QString flat = text;
    static const QRegularExpression space(QStringLiteral("\\s"));
    flat.remove(space);
    // Names and dates come out whole; so does every other cell the screen shows whole, and
    // only a cell the screen cuts is cut on paper.
    const QFontMetrics fm(g->font(), g);
    int cut = 0, names = 0;
    for (int r = first.first; r < first.end; ++r) {
        for (int c = 1; c < g->cols(); ++c) {
            QString cell = g->textMatrix(r, c);
            const bool whole = fm.horizontalAdvance(cell) + g->cellMarginPixels() <= g->colPixels(c);
            QVERIFY(whole || (c != 3 && !isDate(cell)));
            cell.remove(space);
            if (!whole)
                ++cut;
            else if (!cell.isEmpty())
                QVERIFY2(flat.contains(cell), qPrintable(QStringLiteral("row %1: %2").arg(r).arg(cell)));
            names += c == 3 && !cell.isEmpty();
        }
    }
    QCOMPARE(names, first.end - first.first);
    QVERIFY(text.count(QChar(0x2026)) <= cut);
}

TKW_TEST_MAIN(TestPaper)
#include "test_paper.moc"
