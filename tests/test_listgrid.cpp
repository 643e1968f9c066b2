#include "Fixture.h"
#include "ListGrid.h"

#include <QFile>
#include <QHeaderView>
#include <QSignalSpy>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QToolTip>
#include <QtTest>
#include <sys/stat.h>

namespace {
// A grid with `fixed` header rows over `cols` columns and `rows` data rows whose cells read
// "r<data row>c<col>".
void fill(ListGrid& g, int fixed, int cols, int rows) {
    g.clear();
    g.setCols(cols);
    g.setRows(fixed);
    g.setFixedRows(fixed);
    for (int r = 0; r < fixed; ++r)
        for (int c = 0; c < cols; ++c)
            g.setTextMatrix(r, c, QStringLiteral("h%1c%2").arg(r).arg(c));
    for (int r = 0; r < rows; ++r) {
        QStringList cells;
        for (int c = 0; c < cols; ++c)
            cells << QStringLiteral("r%1c%2").arg(r).arg(c);
        g.addItem(cells.join(u'\t'));
    }
}

// The per-user totals header: two header rows, merged and centred cells.
void buildTotalsHeader(ListGrid& g) {
    g.clear();
    g.setCols(9);
    g.setRows(2);
    g.setFixedRows(2);
    const QStringList top = {"", "序号", "姓名", "收款业务", "收款业务", "收款业务", "付款业务", "付款业务", "付款业务"};
    const QStringList bottom = {"", "序号", "姓名", "计划结算金额", "实际结算金额", "应收余额",
                                "计划结算金额", "实际结算金额", "应付余额"};
    for (int c = 0; c < 9; ++c) {
        g.setTextMatrix(0, c, top[c]);
        g.setTextMatrix(1, c, bottom[c]);
        for (int r = 0; r < 2; ++r)
            g.setCellAlignment(r, c, Qt::AlignCenter);
    }
    g.setCellSpan(0, 1, 2, 1);
    g.setCellSpan(0, 2, 2, 1);
    g.setCellSpan(0, 3, 1, 3);
    g.setCellSpan(0, 6, 1, 3);
    for (int c = 2; c <= 8; ++c)
        g.setColWidth(c, 1500);
}

void fixedRowsData() {
    QTest::addColumn<int>("fixed");
    QTest::newRow("one header row") << 1;
    QTest::newRow("two header rows") << 2;
}

void showGrid(ListGrid& g) {
    g.resize(700, 300);
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
}
}

class TestListGrid : public QObject {
    Q_OBJECT
private slots:
    void absoluteAddressing_data();
    void absoluteAddressing();
    void addItemSplitsCells_data();
    void addItemSplitsCells();
    void twoRowHeaderWithSpans();
    void removeRowAndClear();
    void batchFillTellsViewOnce_data();
    void batchFillTellsViewOnce();
    void sizesInTwips_data();
    void sizesInTwips();
    void columnsHoldHeaderAndSample();
    void userWidthsKeptPerList_data();
    void userWidthsKeptPerList();
    void cutCellShowsTooltip_data();
    void cutCellShowsTooltip();
    void tabText_data();
    void tabText();
    void saveTabTextRoundTrip();
    void saveTabTextUnwritable_data();
    void saveTabTextUnwritable();
    void saveTabTextLongName_data();
    void saveTabTextLongName();
    void checkAndStrikeOutCells();
    void checkCellAnswersItsWholeCell_data();
    void checkCellAnswersItsWholeCell();
    void currentRowAndDoubleClick_data();
    void currentRowAndDoubleClick();
};

void TestListGrid::absoluteAddressing_data() { fixedRowsData(); }

void TestListGrid::absoluteAddressing() {
    QFETCH(int, fixed);
    ListGrid g;
    fill(g, fixed, 4, 3);
    QCOMPARE(g.rows(), fixed + 3);
    QCOMPARE(g.fixedRows(), fixed);
    QCOMPARE(g.dataRows(), 3);
    QCOMPARE(g.textMatrix(0, 2), QStringLiteral("h0c2"));
    QCOMPARE(g.textMatrix(fixed - 1, 3), QStringLiteral("h%1c3").arg(fixed - 1));
    QCOMPARE(g.textMatrix(fixed, 0), QStringLiteral("r0c0"));
    QCOMPARE(g.textMatrix(fixed + 2, 3), QStringLiteral("r2c3"));
    QCOMPARE(g.textMatrix(fixed + 3, 0), QString());  // past the end
    QCOMPARE(g.textMatrix(-1, 0), QString());

    // The view's rows are the data rows only; the header shows the header rows.
    QAbstractItemModel* m = g.model();
    QCOMPARE(m->rowCount(), 3);
    QCOMPARE(m->index(0, 1).data().toString(), QStringLiteral("r0c1"));
    QCOMPARE(m->headerData(1, Qt::Horizontal).toString(), QStringLiteral("h%1c1").arg(fixed - 1));

    g.setTextMatrix(fixed + 1, 2, "改过");
    QCOMPARE(m->index(1, 2).data().toString(), QStringLiteral("改过"));
    QCOMPARE(g.textMatrix(fixed + 1, 1), QStringLiteral("r1c1"));
    QCOMPARE(g.textMatrix(fixed + 1, 3), QStringLiteral("r1c3"));

    // Fewer rows than header rows takes the header down with them, as the old grid did.
    g.setRows(1);
    QCOMPARE(g.fixedRows(), 1);
    QCOMPARE(m->rowCount(), 0);
    g.setRows(3);
    QCOMPARE(g.fixedRows(), 1);
    QCOMPARE(m->rowCount(), 2);
}

void TestListGrid::addItemSplitsCells_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("cells");
    QTest::newRow("all cells") << "1\t张三\t100.5" << QStringList{"1", "张三", "100.5"};
    QTest::newRow("short line") << "1" << QStringList{"1", "", ""};
    QTest::newRow("empty middle") << "1\t\t3" << QStringList{"1", "", "3"};
    QTest::newRow("tabs only") << "\t\t" << QStringList{"", "", ""};
    QTest::newRow("empty line") << "" << QStringList{"", "", ""};
    QTest::newRow("more fields than columns") << "a\tb\tc\td\te" << QStringList{"a", "b", "c"};
    QTest::newRow("blanks kept") << " a \t b" << QStringList{" a ", " b", ""};
}

void TestListGrid::addItemSplitsCells() {
    QFETCH(QString, line);
    QFETCH(QStringList, cells);
    ListGrid g;
    fill(g, 1, 3, 0);
    g.addItem(line);
    g.addItem("x\ty\tz");  // the next row is not disturbed
    QCOMPARE(g.rows(), 3);
    for (int c = 0; c < 3; ++c)
        QCOMPARE(g.textMatrix(1, c), cells[c]);
    QCOMPARE(g.textMatrix(2, 2), QStringLiteral("z"));

    // A cell written later lands in the same row, the others stay.
    g.setTextMatrix(1, 1, "新值\t含制表符");
    QCOMPARE(g.textMatrix(1, 1), QStringLiteral("新值\t含制表符"));
    QCOMPARE(g.textMatrix(1, 0), cells[0]);
    QCOMPARE(g.textMatrix(1, 2), cells[2]);

    // More columns later: the new cells are empty, the old ones unchanged.
    g.setCols(5);
    QCOMPARE(g.textMatrix(1, 4), QString());
    QCOMPARE(g.textMatrix(1, 2), cells[2]);
    g.addRow({"p", "q", "r", "s", "t", "dropped"});
    QCOMPARE(g.textMatrix(3, 4), QStringLiteral("t"));
    QCOMPARE(g.toTabText(false).split("\r\n").last(), QStringLiteral("p\tq\tr\ts\tt"));
}

void TestListGrid::twoRowHeaderWithSpans() {
    ListGrid g;
    buildTotalsHeader(g);
    g.addItem("1\t1\t张三\t5000\t2000\t3000\t0\t0\t0");
    g.addItem("Total\t2\t合计\t5000\t2000\t3000\t0\t0\t0");

    QCOMPARE(g.fixedRows(), 2);
    QCOMPARE(g.dataRows(), 2);
    QCOMPARE(g.textMatrix(0, 4), QStringLiteral("收款业务"));
    QCOMPARE(g.textMatrix(1, 5), QStringLiteral("应收余额"));
    QCOMPARE(g.textMatrix(2, 2), QStringLiteral("张三"));
    // Every cell of a merged range reports the whole range.
    QCOMPARE(g.cellSpan(0, 1), QRect(1, 0, 1, 2));
    QCOMPARE(g.cellSpan(1, 1), QRect(1, 0, 1, 2));
    QCOMPARE(g.cellSpan(0, 5), QRect(3, 0, 3, 1));
    QCOMPARE(g.cellSpan(0, 7), QRect(6, 0, 3, 1));
    QCOMPARE(g.cellSpan(1, 4), QRect(4, 1, 1, 1));
    QCOMPARE(g.cellSpan(2, 3), QRect(3, 2, 1, 1));
    QCOMPARE(g.cellAlignment(0, 3), Qt::Alignment(Qt::AlignCenter));
    QCOMPARE(g.cellAlignment(2, 3), Qt::AlignLeft | Qt::AlignVCenter);
    QCOMPARE(g.colWidth(5), 1500);

    showGrid(g);
    QHeaderView* h = g.horizontalHeader();
    const int rowPx = 19;
    QCOMPARE(h->height(), 2 * rowPx);
    // With one header row the header is one row high, also when that row comes by addItem.
    {
        ListGrid one;
        one.setCols(3);
        showGrid(one);
        QCOMPARE(one.horizontalHeader()->height(), 0);
        one.addItem("ID\t序号\t名称");
        one.addItem("7\t1\t北京");
        QCOMPARE(one.horizontalHeader()->height(), rowPx);
        QCOMPARE(one.model()->rowCount(), 1);
        QCOMPARE(one.model()->index(0, 2).data().toString(), QStringLiteral("北京"));
    }

    // Merged header cells are drawn once: no column line inside "收款业务" in the top row,
    // but one between its sub-columns in the bottom row.
    const QImage img = h->viewport()->grab().toImage();
    const int lineX = h->sectionViewportPosition(4) - 1;
    const QColor line(0xb4, 0xbd, 0xca);
    QCOMPARE(img.pixelColor(lineX, rowPx + rowPx / 2), line);
    QVERIFY(img.pixelColor(lineX, rowPx / 2) != line);
    // "序号" spans both rows: no row line across it, but one under "收款业务".
    const int colX = h->sectionViewportPosition(1) + h->sectionSize(1) / 2;
    QVERIFY(img.pixelColor(colX, rowPx - 1) != line);
    QCOMPARE(img.pixelColor(h->sectionViewportPosition(3) + 5, rowPx - 1), line);
}

void TestListGrid::removeRowAndClear() {
    ListGrid g;
    fill(g, 1, 3, 5);
    g.setCellSpan(3, 0, 2, 2);  // data rows 2 and 3
    g.setCellStrikeOut(4, 2, true);

    g.removeRow(2);  // before the range: it moves up with its rows
    QCOMPARE(g.rows(), 5);
    QCOMPARE(g.textMatrix(1, 0), QStringLiteral("r0c0"));
    QCOMPARE(g.textMatrix(2, 0), QStringLiteral("r2c0"));
    QCOMPARE(g.cellSpan(2, 0), QRect(0, 2, 2, 2));
    QCOMPARE(g.rowSpan(1, 0), 2);  // the view's own ranges follow (data row 1)
    QVERIFY(g.cellStrikeOut(3, 2));  // marks travel with their row

    g.removeRow(3);  // inside the range: it loses that row
    QCOMPARE(g.cellSpan(2, 0), QRect(0, 2, 2, 1));
    QCOMPARE(g.textMatrix(3, 0), QStringLiteral("r4c0"));

    g.removeRow(0);  // header rows are not removed
    QCOMPARE(g.textMatrix(0, 0), QStringLiteral("h0c0"));
    g.removeRow(99);
    QCOMPARE(g.rows(), 4);

    g.clear();
    QCOMPARE(g.rows(), 0);
    QCOMPARE(g.cols(), 0);
    QCOMPARE(g.model()->rowCount(), 0);
    QCOMPARE(g.toTabText(true), QString());
    // A fresh fill after a clear has no leftovers and one header row again.
    g.setCols(3);
    g.setRows(1);
    g.addItem("a\tb\tc");
    QCOMPARE(g.fixedRows(), 1);
    QCOMPARE(g.cellSpan(1, 0), QRect(0, 1, 1, 1));
    QVERIFY(!g.cellStrikeOut(1, 2));
    QCOMPARE(g.textMatrix(1, 1), QStringLiteral("b"));
}

void TestListGrid::batchFillTellsViewOnce_data() {
    QTest::addColumn<bool>("rebuildInBatch");
    QTest::newRow("rows added to a laid-out grid") << false;
    QTest::newRow("fresh grid laid out inside the batch") << true;
}

void TestListGrid::batchFillTellsViewOnce() {
    QFETCH(bool, rebuildInBatch);
    ListGrid g;  // a fresh grid has no columns yet
    if (!rebuildInBatch) {
        fill(g, 1, 3, 0);
        g.setColWidth(1, 600);
        g.setColHidden(0, true);
    }
    QSignalSpy inserted(g.model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(g.model(), &QAbstractItemModel::modelReset);

    g.beginUpdate();
    if (rebuildInBatch) {  // the loaders' way: clear, lay out and fill in one batch
        g.clear();
        g.setCols(3);
        g.setRows(1);
        g.setColWidth(1, 600);
        g.setColHidden(0, true);
    }
    for (int i = 0; i < 500; ++i)
        g.addItem(QStringLiteral("%1\t%1\tx").arg(i + 1));
    g.setCellSpan(3, 1, 1, 2);
    g.setRow(300);  // kept until the end of the batch
    g.endUpdate();
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(reset.count(), 1);
    QCOMPARE(g.model()->rowCount(), 500);
    QCOMPARE(g.model()->columnCount(), 3);
    QCOMPARE(g.row(), 300);
    QCOMPARE(g.textMatrix(300, 0), QStringLiteral("300"));
    QCOMPARE(g.columnSpan(2, 1), 2);
    // Widths and hidden columns hold after the view's reset.
    QCOMPARE(g.horizontalHeader()->count(), 3);
    ListGrid unbatched;
    fill(unbatched, 1, 3, 0);
    unbatched.setColWidth(1, 600);
    QCOMPARE(g.horizontalHeader()->sectionSize(1), unbatched.horizontalHeader()->sectionSize(1));
    QVERIFY(g.horizontalHeader()->sectionSize(1) != g.horizontalHeader()->defaultSectionSize());
    QVERIFY(g.isColumnHidden(0));

    g.addItem("x\tx\tx");  // outside a batch every row is announced
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(g.model()->rowCount(), 501);
}

void TestListGrid::sizesInTwips_data() {
    QTest::addColumn<QString>("family");
    QTest::addColumn<double>("points");
    QTest::newRow("Chinese face, 9 pt") << "Noto Sans CJK SC" << 9.0;
    QTest::newRow("Latin face, 9 pt") << "DejaVu Sans" << 9.0;
    QTest::newRow("Chinese face, 12 pt") << "Noto Sans CJK SC" << 12.0;
    QTest::newRow("Latin face, 7 pt") << "DejaVu Sans" << 7.0;
}

void TestListGrid::sizesInTwips() {
    // Twips were sized for a 9-point font at 96 dpi (a digit 90 twips, a Chinese character
    // 180): a column of 900 twips holds ten digits and five Chinese characters of the font
    // in use, besides its margins, and not much more.
    QFETCH(QString, family);
    QFETCH(double, points);
    ListGrid g;
    QFont f(family);
    f.setPointSizeF(points);
    g.setFont(f);
    fill(g, 1, 4, 3);
    for (int c = 0; c < 4; ++c)
        g.setTextMatrix(0, c, QString());
    g.setColWidth(1, 900);
    g.setColWidth(2, 450);
    const QFontMetricsF fm(g.font(), &g);
    const double text = qMax(fm.horizontalAdvance(QString(10, u'0')), fm.horizontalAdvance(QString(5, QChar(0x4E2D))));
    const int room = g.horizontalHeader()->sectionSize(1) - g.cellMarginPixels();
    QVERIFY2(room >= text - 0.5 && room <= text + 1.5, qPrintable(QStringLiteral("%1 px for %2").arg(room).arg(text)));
    QVERIFY(qAbs(g.horizontalHeader()->sectionSize(2) - g.cellMarginPixels() - room / 2) <= 1);
    QCOMPARE(g.colWidth(1), 900);
    QCOMPARE(g.colWidth(2), 450);  // as set, not as rounded to pixels
    QCOMPARE(g.colPixels(2), g.horizontalHeader()->sectionSize(2));

    const int shown = g.colPixels(2);
    g.setColHidden(2, true);
    QVERIFY(g.isColHidden(2));
    QCOMPARE(g.colPixels(2), 0);
    QCOMPARE(g.colWidth(2), 450);
    g.setColHidden(2, false);
    QCOMPARE(g.colPixels(2), shown);

    // Rows of 280 twips hold a line of the font; at the design size they are 19 pixels.
    g.setRowHeightTwips(280);
    QCOMPARE(g.rowHeightTwips(), 280);
    QVERIFY(g.rowHeight(0) >= fm.height());
    QCOMPARE(g.rowHeight(2), g.rowHeight(0));
    QCOMPARE(g.horizontalHeader()->sizeHint().height(), g.rowHeight(0));
    if (points == 9)
        QCOMPARE(g.rowHeight(0), 19);
    const int row280 = g.rowHeight(0);
    g.setRowHeightTwips(450);
    QVERIFY(qAbs(g.rowHeight(1) - row280 * 450 / 280.0) <= 1.5);
}

void TestListGrid::columnsHoldHeaderAndSample() {
    ListGrid g;
    fill(g, 1, 4, 1);
    g.setTextMatrix(0, 1, QStringLiteral("计划结算日期金额"));
    g.setColWidth(1, 300);
    g.setColWidth(2, 300);
    g.setColFitText(2, QString::fromLatin1(GridAmountSample));
    const QFontMetrics fm = g.fontMetrics();
    QVERIFY(g.colPixels(1) >= fm.horizontalAdvance(QStringLiteral("计划结算日期金额")) + g.cellMarginPixels());
    QVERIFY(g.colPixels(2) >= fm.horizontalAdvance(QString::fromLatin1(GridAmountSample)) + g.cellMarginPixels());
    QCOMPARE(g.colWidth(1), 300);

    // A width the user drags is kept, narrower than the header too, and survives a reload.
    showGrid(g);
    g.horizontalHeader()->resizeSection(1, 30);
    QCOMPARE(g.colPixels(1), 30);
    g.addItem(QStringLiteral("a\tb\tc\td"));
    g.beginUpdate();
    g.endUpdate();
    QCOMPARE(g.colPixels(1), 30);

    // A header that merges columns does not widen either of them.
    ListGrid merged;
    buildTotalsHeader(merged);
    merged.setColWidth(3, 300);
    QVERIFY(merged.colPixels(3) < fm.horizontalAdvance(QStringLiteral("收款业务")) + merged.cellMarginPixels() + 40);
}

void TestListGrid::userWidthsKeptPerList_data() {
    QTest::addColumn<QString>("list");     // the list loaded next: the same one or another
    QTest::addColumn<QString>("header");   // the text over column 2 then
    QTest::addColumn<bool>("freshGrid");   // loaded into a new grid (a dialog opened again)
    QTest::addColumn<bool>("kept");
    QTest::newRow("same list reloaded") << "A" << "名称" << false << true;
    QTest::newRow("same list in a new grid") << "A" << "名称" << true << true;
    QTest::newRow("another list") << "B" << "名称" << false << false;
    QTest::newRow("columns changed") << "A" << "备注" << false << false;
}

void TestListGrid::userWidthsKeptPerList() {
    QFETCH(QString, list);
    QFETCH(QString, header);
    QFETCH(bool, freshGrid);
    QFETCH(bool, kept);
    // As a list loader does it, for every page and every reload.
    const auto load = [](ListGrid& g, const QString& head2) {
        g.clear();
        g.setCols(4);
        g.setRows(1);
        g.setFixedRows(1);
        const QStringList head = {"ID", "序号", head2, "日期"};
        for (int c = 0; c < 4; ++c)
            g.setTextMatrix(0, c, head[c]);
        g.setColWidth(1, 600);
        g.setColWidth(2, 1500);
        g.addItem(QStringLiteral("1\t 1\t甲\t2026/1/2"));
    };
    const QString session = QStringLiteral("widths/") + QString::fromLatin1(QTest::currentDataTag()) + u'/';
    ListGrid g;
    g.setWidthKey(session + u'A');
    load(g, QStringLiteral("名称"));
    showGrid(g);
    const int set = g.colPixels(2);
    g.horizontalHeader()->resizeSection(2, set + 57);
    QCOMPARE(g.colPixels(2), set + 57);

    ListGrid other;
    ListGrid& next = freshGrid ? other : g;
    next.setWidthKey(session + list);
    load(next, header);
    QCOMPARE(next.colPixels(2), kept ? set + 57 : set);
    QCOMPARE(next.colPixels(1), g.colPixels(1));   // the column not dragged follows the code
    if (kept)
        QVERIFY(next.colWidth(2) > 1500);
    else
        QCOMPARE(next.colWidth(2), 1500);
}

void TestListGrid::cutCellShowsTooltip_data() {
    QTest::addColumn<QString>("longText");
    QTest::newRow("an address") << QStringLiteral("北京市海淀区中关村南大街五号院");
    // A cell as a page gave it: its text, not large red text with a link.
    QTest::newRow("markup") << QStringLiteral("<font color=red size=6>x</font><a href=http://example.com>y</a>");
    QTest::newRow("blanks and an ampersand") << QStringLiteral("A  &amp; B");
}

void TestListGrid::cutCellShowsTooltip() {
    QFETCH(QString, longText);
    ListGrid g;
    fill(g, 1, 3, 0);
    g.setColWidth(1, 600);
    g.setColWidth(2, 3000);
    g.addItem(QStringLiteral("1\t") + longText + QStringLiteral("\t短"));
    showGrid(g);
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    const auto tipAt = [&](int col) {
        QToolTip::hideText();
        const QRect cell = g.visualRect(g.model()->index(0, col));
        QHelpEvent help(QEvent::ToolTip, cell.center(), g.viewport()->mapToGlobal(cell.center()));
        QCoreApplication::sendEvent(g.viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // What the tooltip shows: like any label it takes a text that looks like markup as markup.
    const auto shown = [](const QString& tip) {
        if (!Qt::mightBeRichText(tip)) return tip;
        QTextDocument doc;
        doc.setHtml(tip);
        return doc.toPlainText();
    };
    QCOMPARE(tipAt(2), QString());
    QCOMPARE(shown(tipAt(1)), longText);
}

void TestListGrid::tabText_data() {
    QTest::addColumn<bool>("includeFixed");
    QTest::addColumn<QString>("expected");
    QTest::newRow("data rows only") << false << "1\t张三\t10\r\n2\t李 四\t\r\n3\t\t0.5";
    QTest::newRow("with header rows") << true
                                      << "ID\t姓名\t金额\r\n1\t张三\t10\r\n2\t李 四\t\r\n3\t\t0.5";
}

void TestListGrid::tabText() {
    QFETCH(bool, includeFixed);
    QFETCH(QString, expected);
    ListGrid g;
    g.setCols(3);
    g.setRows(1);
    g.setTextMatrix(0, 0, "ID");
    g.setTextMatrix(0, 1, "姓名");
    g.setTextMatrix(0, 2, "金额");
    g.addItem("1\t张三\t10");
    g.addRow({"2", "李\n四", ""});  // a line break inside a cell must not break the row
    g.addItem("3\t\t0.5");
    g.setColHidden(1, true);  // hidden columns are still written
    QCOMPARE(g.toTabText(includeFixed), expected);
}

void TestListGrid::saveTabTextRoundTrip() {
    QTemporaryDir dir;
    ListGrid g;
    fill(g, 2, 3, 0);
    g.addItem("1\t往来客户：北京华夏科技有限公司\t12345.67");
    g.addRow({"2", "制表\t符", "已删除"});
    const QString file = dir.filePath("导出.xls");
    QVERIFY(g.saveTabText(file, false));

    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QVERIFY(bytes.startsWith("\xFF\xFE"));
    QStringDecoder dec(QStringConverter::Utf16LE);
    const QString text = dec.decode(bytes.mid(2));
    QVERIFY(!dec.hasError());
    QCOMPARE(text, QStringLiteral("1\t往来客户：北京华夏科技有限公司\t12345.67\r\n2\t制表 符\t已删除\r\n"));

    // Saving again replaces the file, header rows included when asked.
    f.close();
    QVERIFY(g.saveTabText(file, true));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(QStringDecoder(QStringConverter::Utf16LE).decode(f.readAll().mid(2)),
             g.toTabText(true) + "\r\n");
}

void TestListGrid::saveTabTextUnwritable_data() {
    QTest::addColumn<QString>("relative");
    QTest::newRow("missing folder") << "no/such/folder/list.xls";
    QTest::newRow("a folder") << "sub";
    QTest::newRow("an earlier file made read-only") << "read-only.xls";
}

// Nothing is written, and a file the user made read-only stays as it was.
void TestListGrid::saveTabTextUnwritable() {
    QFETCH(QString, relative);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("sub"));
    QFile earlier(dir.filePath("read-only.xls"));
    QVERIFY(earlier.open(QIODevice::WriteOnly) && earlier.write("earlier") == 7);
    earlier.close();
    QVERIFY(::chmod(QFile::encodeName(earlier.fileName()).constData(), 0444) == 0);
    const QStringList entries = folderEntries(dir.path());
    ListGrid g;
    fill(g, 1, 2, 2);
    QVERIFY(!g.saveTabText(dir.filePath(relative), false));
    QCOMPARE(folderEntries(dir.path()), entries);
    QCOMPARE(fileBytes(earlier.fileName()), QByteArray("earlier"));
}

void TestListGrid::saveTabTextLongName_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("217 bytes") << QString(71, QChar(0x5bfc)) + ".xls";
    QTest::newRow("83 Chinese characters and .xls, 253 bytes") << QString(83, QChar(0x5bfc)) + ".xls";
    QTest::newRow("255 bytes, the longest name") << QString(251, QLatin1Char('a')) + ".xls";
    QTest::newRow("254 bytes ending in a character of four") << QString(250, QLatin1Char('a')) + QString::fromUcs4(U"\U00020000");
}

// A name as long as the file system takes is written, and nothing else stays beside it.
void TestListGrid::saveTabTextLongName() {
    QFETCH(QString, name);
    QTemporaryDir dir;
    ListGrid g;
    fill(g, 1, 2, 0);
    g.addItem("1\t客户");
    QVERIFY(g.saveTabText(dir.filePath(name), false));
    QCOMPARE(folderEntries(dir.path()), QStringList{name});
    QCOMPARE(QStringDecoder(QStringConverter::Utf16LE).decode(fileBytes(dir.filePath(name)).mid(2)), QStringLiteral("1\t客户\r\n"));
}

void TestListGrid::checkAndStrikeOutCells() {
    ListGrid g;
    fill(g, 1, 3, 3);
    QAbstractItemModel* m = g.model();

    g.setCellStrikeOut(2, 1, true);
    QVERIFY(g.cellStrikeOut(2, 1));
    QVERIFY(m->index(1, 1).data(Qt::FontRole).value<QFont>().strikeOut());
    QVERIFY(!m->index(1, 2).data(Qt::FontRole).isValid());
    g.setCellStrikeOut(2, 1, false);
    QVERIFY(!m->index(1, 1).data(Qt::FontRole).isValid());

    g.setCellChecked(1, 2, true);  // not a check-box cell: ignored
    QVERIFY(!g.isCellChecked(1, 2));
    g.setCellCheckable(1, 2, true);
    QVERIFY(g.isCellCheckable(1, 2));
    QVERIFY(m->flags(m->index(0, 2)) & Qt::ItemIsUserCheckable);
    QVERIFY(!(m->flags(m->index(0, 1)) & Qt::ItemIsUserCheckable));
    QCOMPARE(m->index(0, 2).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    g.setCellChecked(1, 2, true);
    QVERIFY(g.isCellChecked(1, 2));
    QCOMPARE(m->index(0, 2).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QCOMPARE(g.textMatrix(1, 2), QStringLiteral("r0c2"));  // the text stays beside the box

    // The user ticks a box with a click on it.
    g.setCellCheckable(3, 0, true);
    showGrid(g);
    const QRect cell = g.visualRect(m->index(2, 0));
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 10, cell.center().y()));
    QVERIFY(g.isCellChecked(3, 0));
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 10, cell.center().y()));
    QVERIFY(!g.isCellChecked(3, 0));
}

void TestListGrid::checkCellAnswersItsWholeCell_data() {
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<bool>("toggled");
    QTest::newRow("click on the box") << "click box" << true;
    QTest::newRow("click beside the box") << "click beside" << true;
    QTest::newRow("double click beside the box") << "double click beside" << true;
    QTest::newRow("space on the check cell") << "space" << true;
    QTest::newRow("click on another cell") << "click other" << false;
    QTest::newRow("double click on another cell") << "double click other" << false;
    QTest::newRow("space on another cell") << "space other" << false;
}

void TestListGrid::checkCellAnswersItsWholeCell() {
    QFETCH(QString, gesture);
    QFETCH(bool, toggled);
    // A column of ticks as wide as 选择, beside texts.
    ListGrid g;
    fill(g, 1, 4, 3);
    g.setColWidth(1, 600);
    for (int r = 1; r <= 3; ++r) {
        g.setTextMatrix(r, 1, QString());
        g.setCellCheckable(r, 1, true);
    }
    showGrid(g);
    QSignalSpy dbl(&g, &ListGrid::rowDoubleClicked);
    const QModelIndex check = g.model()->index(1, 1);
    const QRect cell = g.visualRect(check);
    QStyleOptionViewItem opt;
    opt.initFrom(&g);
    opt.rect = cell;
    opt.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box = g.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, &g);
    const QPoint beside(cell.right() - 2, cell.center().y());
    QVERIFY(cell.contains(box.center()) && !box.contains(beside));
    const QPoint other = g.visualRect(g.model()->index(1, 2)).center();

    if (gesture == QLatin1String("click box")) {
        QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, box.center());
    } else if (gesture == QLatin1String("click beside")) {
        QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, beside);
    } else if (gesture == QLatin1String("double click beside")) {
        QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, beside);
        QTest::mouseDClick(g.viewport(), Qt::LeftButton, {}, beside);
    } else if (gesture.startsWith(QLatin1String("space"))) {
        QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, other);
        if (gesture == QLatin1String("space"))
            QTest::keyClick(&g, Qt::Key_Left);
        QCOMPARE(g.col(), gesture == QLatin1String("space") ? 1 : 2);
        QTest::keyClick(&g, Qt::Key_Space);
    } else if (gesture == QLatin1String("click other")) {
        QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, other);
    } else {
        QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, other);
        QTest::mouseDClick(g.viewport(), Qt::LeftButton, {}, other);
    }
    // Once, whatever the gesture; the row is the current one, and only its box changed.
    QCOMPARE(g.isCellChecked(2, 1), toggled);
    QVERIFY(!g.isCellChecked(1, 1) && !g.isCellChecked(3, 1));
    QCOMPARE(g.row(), 2);
    QCOMPARE(dbl.count(), gesture.startsWith(QLatin1String("double")) ? 1 : 0);
    QCOMPARE(g.textMatrix(2, 2), QStringLiteral("r1c2"));
}

void TestListGrid::currentRowAndDoubleClick_data() { fixedRowsData(); }

void TestListGrid::currentRowAndDoubleClick() {
    QFETCH(int, fixed);
    ListGrid g;
    fill(g, fixed, 4, 200);
    showGrid(g);
    g.setFocus();
    QCOMPARE(g.row(), -1);  // taking the focus picks no row
    QSignalSpy current(&g, &ListGrid::currentRowChanged);
    QSignalSpy dbl(&g, &ListGrid::rowDoubleClicked);

    g.setRow(fixed + 150);  // far down: selected and scrolled into view
    QCOMPARE(g.row(), fixed + 150);
    QCOMPARE(current.count(), 1);
    QCOMPARE(current.last().at(0).toInt(), fixed + 150);
    const QModelIndexList sel = g.selectionModel()->selectedRows();
    QCOMPARE(sel.size(), 1);
    QCOMPARE(sel.first().row(), 150);
    const QRect rowRect = g.visualRect(g.model()->index(150, 1));
    QVERIFY(g.viewport()->rect().contains(rowRect));
    QCOMPARE(g.textMatrix(g.row(), 0), QStringLiteral("r150c0"));

    // A double click on a row reports its absolute number and makes it current.
    const QRect other = g.visualRect(g.model()->index(148, 2));
    // A real double click: press and release, then the double-click event.
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, other.center());
    QTest::mouseDClick(g.viewport(), Qt::LeftButton, {}, other.center());
    QCOMPARE(dbl.count(), 1);
    QCOMPARE(dbl.first().at(0).toInt(), fixed + 148);
    QCOMPARE(g.row(), fixed + 148);
    QCOMPARE(g.col(), 2);

    // A header row cannot be current: no row.
    g.setRow(fixed - 1);
    QCOMPARE(g.row(), -1);
    QCOMPARE(current.last().at(0).toInt(), -1);
    g.setRow(fixed + 200);
    QCOMPARE(g.row(), -1);
}

QTEST_MAIN(TestListGrid)
#include "test_listgrid.moc"
