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

// What pdftotext prints for the pages, in the given form; null when it is not installed.
QString pdftotext(const QString& path, int firstPage, int lastPage, const QStringList& form)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty())
        return {};
    QProcess p;
    p.start(tool, form + QStringList{QStringLiteral("-f"), QString::number(firstPage), QStringLiteral("-l"),
                                     QString::number(lastPage), path, QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString pdfText(const QString& path, int firstPage, int lastPage)
{
    // In the order drawn, so that a cell's wrapped lines read on, not beside the next cell.
    return pdftotext(path, firstPage, lastPage, {QStringLiteral("-raw"), QStringLiteral("-enc"), QStringLiteral("UTF-8")});
}
}

class TestPaper : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void widthsHoldValuesAndHeaders_data();
    void widthsHoldValuesAndHeaders();
    void printedListsAreWhole_data();
    void printedListsAreWhole();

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
    // Codes of letters and digits, and a name longer than a third of the page.
    const QString longName = QStringLiteral("北京市朝阳区华夏科技发展有限公司第一分公司暨华北地区销售服务中心");
    for (const QString& table : {QStringLiteral("T_Pact"), QStringLiteral("T_Customer")}) {
        QSqlQuery ids = Db::exec(QStringLiteral("SELECT ID FROM %1 ORDER BY ID").arg(table));
        QList<QVariant> list;
        while (ids.next())
            list << ids.value(0);
        for (int i = 0; i < list.size(); ++i) {
            const QString n = QStringLiteral("%1").arg(i + 1, 4, 10, QLatin1Char('0'));
            if (table == QLatin1String("T_Pact"))
                Db::exec(QStringLiteral("UPDATE T_Pact SET Pact_UserID = ? WHERE ID = ?"), {QStringLiteral("ZL2024-") + n, list.at(i)});
            else
                Db::exec(QStringLiteral("UPDATE T_Customer SET Swdjh = ?, Office_Email = ?, Zh = ? WHERE ID = ?"),
                         {QStringLiteral("91215041MA2339") + n, QStringLiteral("zhonghe2%1@example.com").arg(n),
                          QStringLiteral("user%1").arg(n), list.at(i)});
        }
        Db::exec(QStringLiteral("UPDATE %1 SET %2 = ? WHERE ID = ?").arg(table, table == QLatin1String("T_Pact")
                     ? QStringLiteral("Pact_Name") : QStringLiteral("Customer_Name")), {longName, list.first()});
    }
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

void TestPaper::printedListsAreWhole_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("name");     // the header of the column that names a row
    QTest::newRow("contract list") << "htk" << "所有合同信息" << "合同名称";
    QTest::newRow("customer list") << "wlkh" << "所有往来客户信息" << "客户名称";
}

void TestPaper::printedListsAreWhole()
{
    QFETCH(QString, view);
    QFETCH(QString, title);
    QFETCH(QString, name);
    ListGrid* g = mainList(view);
    QVERIFY(g->dataRows() > 0);
    frmVSPrintReport w;
    w.VsGrid = g;
    w.strReportTitle1 = title;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTRY_VERIFY(w.pageCount() > 0);
    const QString pdf = m_fx->home() + QStringLiteral("/list.pdf");
    QVERIFY(w.printToPdf(pdf));
    if (pdfText(pdf, 1, 1).isNull())
        QSKIP("pdftotext is not installed");

    PreviewDocument doc;
    doc.build(g, title, QString(), QString());
    const QList<PreviewDocument::Page> pages = doc.paginate(w.printer());
    QVERIFY2(doc.bandCount(w.printer()) > 1, "the list is wider than the page");
    int nameCol = -1;
    for (int c = 0; c < g->cols(); ++c)
        nameCol = g->textMatrix(0, c) == name ? c : nameCol;
    QVERIFY(nameCol > 0);
    static const QRegularExpression space(QStringLiteral("\\s"));
    const auto flat = [](QString s) { return s.remove(space); };

    // Every page names its rows and carries its number.
    QString all;
    for (int p = 1; p <= pages.size(); ++p) {
        const QString text = flat(pdfText(pdf, p, p));
        QVERIFY2(text.contains(flat(QStringLiteral("第 %1 页 (共 %2 页)").arg(p).arg(pages.size()))), qPrintable(text));
        QVERIFY2(text.contains(name), qPrintable(QString::number(p)));
        const PreviewDocument::Page& page = pages.at(p - 1);
        for (int r = page.first; r < page.end; ++r)
            QVERIFY2(text.contains(flat(g->textMatrix(r, nameCol))), qPrintable(QStringLiteral("row %1 on page %2").arg(r).arg(p)));
        all += text;
    }
    // Every cell whole, codes of letters and digits and long names alike, as its characters.
    static const QRegularExpression radicals(QStringLiteral("[\\x{2E80}-\\x{2FDF}]"));
    QVERIFY(!all.contains(radicals));
    QVERIFY(!all.contains(QChar(0x2026)));
    int codes = 0;
    for (int r = g->fixedRows(); r < g->rows(); ++r) {
        for (int c = 0; c < g->cols(); ++c) {
            if (g->isColHidden(c))
                continue;
            const QString cell = flat(g->textMatrix(r, c));
            QVERIFY2(all.contains(cell), qPrintable(QStringLiteral("row %1: %2").arg(r).arg(cell)));
            static const QRegularExpression code(QStringLiteral("[A-Za-z][0-9]|[0-9][A-Za-z]"));
            codes += cell.contains(code);
        }
    }
    QVERIFY(codes >= g->dataRows());

    // The body type is at least 8 point: its words' height against the 14-point title's.
    const QString boxes = pdftotext(pdf, 2, 2, {QStringLiteral("-bbox")});
    QVERIFY(!boxes.isEmpty());
    static const QRegularExpression word(
        QStringLiteral("<word xMin=\"[\\d.]+\" yMin=\"([\\d.]+)\" xMax=\"[\\d.]+\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    double titleHeight = 0, smallest = 1e9;
    for (auto it = word.globalMatch(boxes); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const double h = m.captured(2).toDouble() - m.captured(1).toDouble();
        if (m.captured(3) == title)
            titleHeight = h;
        else
            smallest = qMin(smallest, h);
    }
    QVERIFY(titleHeight > 0 && smallest < 1e9);
    QVERIFY2(smallest / titleHeight * 14 >= 8 - 0.05, qPrintable(QString::number(smallest / titleHeight * 14)));
}

TKW_TEST_MAIN(TestPaper)
#include "test_paper.moc"
