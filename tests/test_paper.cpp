// Lists a user can read: the default widths hold dates, amounts and headers whole, and the
// printed list shows every cell of its first page whole, with the PDF's text searchable.
#include "BenchUtil.h"
#include "DataGen.h"
#include "Db.h"
#include "Fixture.h"
#include "ListGrid.h"
#include "PagingState.h"
#include "PaperBands.h"
#include "PaperOrder.h"
#include "PreviewDocument.h"
#include "frmMain.h"
#include "frmPact.h"
#include "frmVSPrintReport.h"

#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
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
    void bandsSpreadEvenly_data();
    void bandsSpreadEvenly();
    void rowsAsTallAsTheirBand_data();
    void rowsAsTallAsTheirBand();
    void narrowingWrapsOnlyWhereItSavesPaper_data();
    void narrowingWrapsOnlyWhereItSavesPaper();
    void wrappingColumnTakesPagesOfItsBandOnly();
    void bandsPrintOneAfterAnother();
    void rowsAsTallAsTheirText();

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

namespace {
// A band's width on paper: its columns and, after the first band, the repeated ones.
QList<double> bandWidths(const QList<double>& widths, const PaperBands::Bands& b)
{
    QList<double> out;
    for (int i = 0; i + 1 < b.start.size(); ++i) {
        double w = 0;
        for (int k = b.start.at(i); k < b.start.at(i + 1); ++k)
            w += widths.at(k);
        for (int k = b.idFirst; i > 0 && k < b.idEnd; ++k)
            w += widths.at(k);
        out << w;
    }
    return out;
}

PaperBands::Frame frame(double room, int idCols, int dataRows = 100, double usable = 2000)
{
    PaperBands::Frame f;
    f.room = room;
    f.usable = usable;
    f.oneLine = 10;
    f.lineSpacing = 9;
    f.lineExtra = 1;
    f.margin = 2;
    f.firstRow = 1;
    f.rows = 1 + dataRows;
    f.idCols = idCols;
    return f;
}
}

void TestPaper::bandsSpreadEvenly_data()
{
    QTest::addColumn<QList<double>>("widths");
    QTest::addColumn<int>("idCols");
    QTest::addColumn<int>("bands");
    QTest::addColumn<double>("narrowest");  // no band narrower
    QTest::addColumn<int>("idFirst");
    // Room 100 on every band.
    QTest::newRow("fits one band") << QList<double>{20, 30, 30} << 1 << 1 << 80.0 << 0;
    // Filled one after the other the third band would hold 10 beside the repeated 20.
    QTest::newRow("no band left with a scrap") << QList<double>{20, 40, 40, 40, 40, 10} << 1 << 3 << 60.0 << 0;
    QTest::newRow("even over four") << QList<double>{10, 30, 30, 30, 30, 30, 30, 30, 30, 30, 5} << 1 << 4 << 70.0 << 0;
    // The columns up to the name take more than two thirds: the name alone repeats.
    QTest::newRow("name alone repeated") << QList<double>{50, 30, 40, 40, 40} << 2 << 4 << 70.0 << 1;
    // Repeating the key beside the name would take a third band; the name alone takes two.
    QTest::newRow("key left out where it saves a band") << QList<double>{10, 20, 40, 40, 40} << 2 << 2 << 60.0 << 1;
    QTest::newRow("key repeated where it costs no band") << QList<double>{10, 20, 40, 30, 40} << 2 << 2 << 70.0 << 0;
}

void TestPaper::bandsSpreadEvenly()
{
    QFETCH(QList<double>, widths);
    QFETCH(int, idCols);
    QFETCH(int, bands);
    QFETCH(double, narrowest);
    QFETCH(int, idFirst);
    const PaperBands::Bands b = PaperBands::spread(widths, QList<PaperBands::TallRows>(widths.size()), frame(100, idCols));
    QCOMPARE(b.start.size() - 1, bands);
    QCOMPARE(b.start.first(), 0);
    QCOMPARE(b.start.last(), int(widths.size()));
    QCOMPARE(b.idFirst, idFirst);
    QCOMPARE(b.idEnd, idCols);
    QVERIFY(b.start.at(1) >= idCols);  // the first band holds the identifying columns
    for (double w : bandWidths(widths, b)) {
        QVERIFY2(w <= 100 + 0.01, qPrintable(QString::number(w)));
        QVERIFY2(w >= narrowest - 0.01, qPrintable(QString::number(w)));
    }
}

void TestPaper::rowsAsTallAsTheirBand_data()
{
    QTest::addColumn<int>("tallColumn");  // every row of it three lines high (30 against 10)
    QTest::addColumn<int>("pages");
    // Two bands, [ID A B] and ID + [C D]; 100 rows of 10 on pages of 200.
    QTest::newRow("none") << -1 << 5 + 5;
    QTest::newRow("in the second band") << 4 << 5 + 15;
    QTest::newRow("in the first band") << 1 << 15 + 5;
    QTest::newRow("the repeated column") << 0 << 15 + 15;
}

void TestPaper::rowsAsTallAsTheirBand()
{
    QFETCH(int, tallColumn);
    QFETCH(int, pages);
    const QList<double> widths{20, 40, 40, 40, 40};
    QList<PaperBands::TallRows> tall(widths.size());
    for (int r = 1; tallColumn >= 0 && r <= 100; ++r)
        tall[tallColumn] << qMakePair(r, 30.0);
    const PaperBands::Bands b = PaperBands::spread(widths, tall, frame(100, 1, 100, 200));
    QCOMPARE(b.start, QList<int>({0, 3, 5}));
    QCOMPARE(b.pages, pages);
}

void TestPaper::narrowingWrapsOnlyWhereItSavesPaper_data()
{
    QTest::addColumn<double>("least");      // the name column's longest unbroken word
    QTest::addColumn<int>("longNames");     // of 100, as wide as 40; the others 20
    QTest::addColumn<double>("usable");     // page height for rows of 10
    QTest::addColumn<bool>("narrowed");
    // At full width the name (40) and five columns of 30 take three bands of 110; with
    // the name at 20 they take two.
    QTest::newRow("one long name wraps, a band saved") << 10.0 << 1 << 2000.0 << true;
    QTest::newRow("a code never wraps") << 40.0 << 1 << 2000.0 << false;
    QTest::newRow("most names are long") << 10.0 << 30 << 2000.0 << false;
    // The wrapped row pushes each band onto a second page: four pages against three.
    QTest::newRow("the wrap costs more than the band") << 10.0 << 1 << 1000.0 << false;
}

void TestPaper::narrowingWrapsOnlyWhereItSavesPaper()
{
    QFETCH(double, least);
    QFETCH(int, longNames);
    QFETCH(double, usable);
    QFETCH(bool, narrowed);
    QList<PaperBands::Column> cols(6);
    cols[0].width = 40;
    cols[0].least = least;
    for (int r = 0; r < 100; ++r)
        cols[0].cells << (r < longNames ? 40.f : 20.f);
    for (int k = 1; k < 6; ++k) {
        cols[k].width = cols[k].least = 30;
        cols[k].cells.fill(28.f, 100);
    }
    const PaperBands::Frame f = frame(110, 1, 100, usable);
    const QList<double> w = PaperBands::widths(cols, f);
    QCOMPARE(w.mid(1), QList<double>(5, 30));
    QCOMPARE(w.at(0) < 40, narrowed);
    QVERIFY(w.at(0) >= least);
    QCOMPARE(PaperBands::spread(w, QList<PaperBands::TallRows>(6), f).start.size() - 1, narrowed ? 2 : 3);
}

void TestPaper::wrappingColumnTakesPagesOfItsBandOnly()
{
    // A list wider than the paper in which one column wraps every row to several lines.
    ListGrid g;
    const int codes = 9;
    g.setCols(codes + 3);
    g.setRows(1);
    g.setFixedRows(1);
    g.setTextMatrix(0, 0, QStringLiteral("序号"));
    g.setTextMatrix(0, 1, QStringLiteral("合同名称"));
    g.setNameCol(1);
    for (int c = 0; c < codes; ++c)
        g.setTextMatrix(0, 2 + c, QStringLiteral("编号%1").arg(c));
    g.setTextMatrix(0, codes + 2, QStringLiteral("内容简介"));
    const QString summary = QStringLiteral("本合同约定甲方向乙方采购办公设备一批，包括台式电脑、打印机、复印机及配套耗材，"
                                           "乙方负责送货上门、安装调试和一年免费维护，付款方式为验收合格后一次付清。");
    const int rows = 120;
    for (int r = 1; r <= rows; ++r) {
        QStringList cells{QString::number(r), QStringLiteral("办公设备采购%1").arg(r)};
        for (int c = 0; c < codes; ++c)
            cells << QStringLiteral("HT2024-%1-%2").arg(r, 4, 10, QLatin1Char('0')).arg(c);
        g.addRow(cells << summary);
    }
    frmVSPrintReport w;
    PreviewDocument doc;
    doc.build(&g, QStringLiteral("所有合同信息"), QString(), QString());
    const int bands = doc.bandCount(w.printer());
    QVERIFY(bands >= 2);
    QMap<int, int> pagesOf, rowsOnFirst;
    const QList<PreviewDocument::Page> pages = doc.paginate(w.printer());
    for (const PreviewDocument::Page& p : pages) {
        if (!p.table)
            continue;
        if (!pagesOf.contains(p.band))
            rowsOnFirst[p.band] = p.end - p.first;
        ++pagesOf[p.band];
    }
    QCOMPARE(pagesOf.size(), bands);
    // One band, the one with the summary, has rows several lines high; the others one line.
    const int most = *std::max_element(rowsOnFirst.cbegin(), rowsOnFirst.cend());
    int tallBands = 0, tallPages = 0;
    for (int b = 0; b < bands; ++b) {
        if (rowsOnFirst.value(b) == most)
            continue;
        ++tallBands;
        tallPages = pagesOf.value(b);
        QVERIFY2(rowsOnFirst.value(b) * 5 / 2 <= most, qPrintable(QStringLiteral("%1 of %2").arg(rowsOnFirst.value(b)).arg(most)));
    }
    QCOMPARE(tallBands, 1);
    const int plainPages = (rows + most - 1) / most;
    QCOMPARE(int(pages.size()), tallPages + (bands - 1) * plainPages);
    QVERIFY(int(pages.size()) < bands * tallPages);  // rows as tall everywhere took this many
    const QString fault = bandOrderFault(pages, 1, g.rows(), bands);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void TestPaper::bandsPrintOneAfterAnother()
{
    // The contract list with a summary of three or four lines on every contract, and the
    // subject and remark after it: the summary's band needs more pages than the next one.
    const QStringList columns{QStringLiteral("Pact_BD"), QStringLiteral("Pact_Content"), QStringLiteral("Pact_MEMO")};
    QList<QVariantList> kept;
    QSqlQuery q = Db::exec(QStringLiteral("SELECT ID, %1 FROM T_Pact").arg(columns.join(QStringLiteral(", "))));
    while (q.next())
        kept << QVariantList{q.value(1), q.value(2), q.value(3), q.value(0)};
    const QString update = QStringLiteral("UPDATE T_Pact SET %1 = ?").arg(columns.join(QStringLiteral(" = ?, ")));
    const auto restore = qScopeGuard([&] {
        for (const QVariantList& row : kept)
            Db::exec(update + QStringLiteral(" WHERE ID = ?"), row);
    });
    Db::exec(update, {QStringLiteral("台式电脑、激光打印机、复印机及配套耗材"),
                      QStringLiteral("本合同约定甲方向乙方采购办公设备一批，包括台式电脑、打印机、复印机及配套耗材，"
                                     "乙方负责送货上门、安装调试和一年免费维护，付款方式为验收合格后一次付清。"),
                      QStringLiteral("验收合格后一次付清，质保期满退还履约保证金")});
    PactListPage = 1;
    ListGrid* g = mainList(QStringLiteral("htk"));
    QVERIFY(g->dataRows() >= 30);
    frmVSPrintReport w;
    PreviewDocument doc;
    doc.build(g, QStringLiteral("所有合同信息"), QString(), QString());
    const int bands = doc.bandCount(w.printer());
    const QList<PreviewDocument::Page> pages = doc.paginate(w.printer());
    QMap<int, int> pagesOf;
    for (const PreviewDocument::Page& p : pages)
        pagesOf[p.band] += p.table;
    QVERIFY2(bands >= 3, qPrintable(QString::number(bands)));
    const auto tall = std::max_element(pagesOf.cbegin(), pagesOf.cend());
    QVERIFY2(*tall > 1 && tall.key() < bands - 1, "a band before the last wraps onto further pages");
    const QString fault = bandOrderFault(pages, g->fixedRows(), g->rows(), bands);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));

    // On paper: the pages that show the summary follow one another.
    w.VsGrid = g;
    w.strReportTitle1 = QStringLiteral("所有合同信息");
    w.PrintGrid();
    const QString pdf = m_fx->home() + QStringLiteral("/summary.pdf");
    QVERIFY(w.printToPdf(pdf));
    if (pdfText(pdf, 1, 1).isNull())
        QSKIP("pdftotext is not installed");
    QList<int> summaryPages;
    for (int p = 1; p <= pages.size(); ++p)
        if (pdfText(pdf, p, p).contains(QStringLiteral("内容简介")))
            summaryPages << p;
    QCOMPARE(summaryPages.size(), *tall);
    QCOMPARE(summaryPages.last() - summaryPages.first() + 1, *tall);
}

void TestPaper::rowsAsTallAsTheirText()
{
    // The same list with rows of one, two and four times the grid's height on screen.
    QList<int> rowsOnPage;
    for (int times : {1, 2, 4}) {
        ListGrid g;
        g.setCols(3);
        g.setRows(1);
        g.setFixedRows(1);
        g.setTextMatrix(0, 0, QStringLiteral("序号"));
        g.setTextMatrix(0, 1, QStringLiteral("客户名称"));
        g.setTextMatrix(0, 2, QStringLiteral("网址"));
        g.setNameCol(1);
        for (int r = 1; r <= 300; ++r)
            g.addRow({QString::number(r), QStringLiteral("青岛时代网络科技有限公司"), QStringLiteral("http://www.jpgy%1.com.cn/").arg(r)});
        g.setRowHeightTwips(g.rowHeightTwips() * times);
        frmVSPrintReport w;
        PreviewDocument doc;
        doc.build(&g, QStringLiteral("所有往来客户信息"), QString(), QString());
        const QList<PreviewDocument::Page> pages = doc.paginate(w.printer());
        QVERIFY(pages.size() > 1);
        rowsOnPage << pages.first().end - pages.first().first;
    }
    // Paper holds a row of text with a little room above and below, whatever the screen's rows.
    QCOMPARE(rowsOnPage, QList<int>(3, rowsOnPage.first()));
}

TKW_TEST_MAIN(TestPaper)
#include "test_paper.moc"
