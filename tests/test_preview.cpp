// Print preview of a list: pages, page texts, zoom, titles, VSView.htm, PDF output.
#include "Fixture.h"
#include "ListGrid.h"
#include "Mod_Main.h"
#include "MsgService.h"
#include "PaperOrder.h"
#include "PreviewDocument.h"
#include "frmTitleStep.h"
#include "frmVSPrintReport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextStream>
#include <QTimer>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Captions of the six visible columns, in grid order. makeGrid puts them in the header row with
// one hidden column after them, and the HTML and PDF checks look for each of them.
const QStringList Headers{QStringLiteral("编号"), QStringLiteral("客户名称"), QStringLiteral("联系人"),
                          QStringLiteral("电话"), QStringLiteral("地址"), QStringLiteral("备注")};
// Report title that open() sets as strReportTitle1. The tests expect it on every PDF page and
// ahead of the table in VSView.htm.
const QString Title = QStringLiteral("所有往来客户信息");

// Pads the number to three digits, so row 7 reads 行007. The 行(\d{3}) pattern in pdfPagesAndText
// relies on this width for the 120-row lists it reads.
QString rowName(int i) { return QStringLiteral("行%1").arg(i, 3, 10, QLatin1Char('0')); }

// A header row, `rows` data rows and a hidden column between the visible ones.
std::unique_ptr<ListGrid> makeGrid(int rows)
{
    // Seven columns: the six in Headers plus one more at index Headers.size(), which is hidden
    // below.
    auto g = std::make_unique<ListGrid>();
    g->setCols(Headers.size() + 1);
    // The grid starts with only the header row, which is also its one fixed row. The rows from
    // addRow follow it, and wideTables takes a page whose first row equals fixedRows() as the
    // start of a band.
    g->setRows(1);
    g->setFixedRows(1);
    for (int c = 0; c < Headers.size(); ++c)
        g->setTextMatrix(0, c, Headers.at(c));
    // The hidden column gets a caption and a 机密N cell in every row. htmlExport and pdfPagesAndText
    // check that neither text ever reaches the output.
    g->setTextMatrix(0, Headers.size(), QStringLiteral("隐藏列"));
    g->setColHidden(Headers.size(), true);
    // One width for each visible column. The hidden column is left at its default.
    const int widths[] = {900, 2600, 1200, 1600, 3200, 1800};
    for (int c = 0; c < Headers.size(); ++c)
        g->setColWidth(c, widths[c]);
    // Row 7's remark holds <, >, & and double quotes so that htmlExport can check escaping. Every
    // other row leaves the remark empty.
    for (int i = 1; i <= rows; ++i)
        g->addRow({QString::number(i), rowName(i), QStringLiteral("张三"), QStringLiteral("0571-8888%1").arg(i),
                   QStringLiteral("杭州市西湖区文三路%1号").arg(i), i == 7 ? QStringLiteral("<b>&\"注\"") : QString(),
                   QStringLiteral("机密%1").arg(i)});
    return g;
}

// Returns an empty string when the file cannot be opened. A missing VSView.htm then fails the
// contains checks instead of stopping the test.
QString readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Counts page objects by matching /Type /Page when it is not followed by "s" or a word character,
// which leaves out the /Pages tree node. Latin-1 maps each byte to one character, so binary
// streams cannot break the text. The function gives -1 for an unreadable file, which never equals
// a real page count.
int pdfPages(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![s\\w])"));
    return int(QString::fromLatin1(f.readAll()).count(page));
}

// Text of one page of a PDF through pdftotext; null when the tool is missing.
QString pdfPageText(const QString& path, int page)
{
    // A null QString means the tool is not on PATH. Callers test isNull() to skip, which keeps a
    // missing tool apart from a page with no text.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty())
        return {};
    QProcess p;
    // -f and -l both name the same page, so only that page is extracted. The output file "-" sends
    // the text to standard output.
    p.start(tool, {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page),
                   QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    // Waits at most 30 seconds. Whatever output arrived by then is returned, whether or not the
    // process finished.
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The PDF's text holds the very characters (户, not the radical ⼾ that shares its glyph).
bool pdfHas(const QString& pageText, const QString& s) { return pageText.contains(s); }

// The finished page line as the preview first shows it. The tests expect it after opening, after
// the title dialog and as the form left by the page-changed event.
QString longText(int n, int m) { return QStringLiteral("第 %1 页 (共 %2 页)").arg(n).arg(m); }
// The page line that the page buttons, 页面设置 and 打印 leave behind. Example: shortText(2, 5) gives
// "当前页号: 2  (总页数:5)".
QString shortText(int n, int m) { return QStringLiteral("当前页号: %1  (总页数:%2)").arg(n).arg(m); }

// Buttons are found by object name CurtButton1 to CurtButton6. openingBuildsAndShowsPageText fixes
// their order: 上一页, 下一页, 页面设置, 打印, 退出, 标题设置.
QPushButton* button(QWidget* w, int n) { return w->findChild<QPushButton*>(QStringLiteral("CurtButton%1").arg(n)); }
QLabel* label(QWidget* w, const char* name) { return w->findChild<QLabel*>(QLatin1String(name)); }
// The graphics view inside the preview widget. The zoom keys, the zoom clicks and Esc are sent to
// it.
QGraphicsView* pageView(QWidget* w) { return w->findChild<QPrintPreviewWidget*>(QStringLiteral("vp"))->findChild<QGraphicsView*>(); }

// --worker pdf|print ROWS FILE...: prints a list of ROWS rows to each PDF file in turn in one
// preview, through printToPdf or the 打印 button; writes what printToPdf answered each time
// (one word a file, "-" for the button), then every message, one a line.
int runWorker(const QStringList& args)
{
    // Declared first so that it collects every message the form raises until the end, when
    // msgs.texts() is written out.
    ScriptedMessages msgs;
    // args[1] is the row count; a non-number gives 0 data rows. Every argument after it is an
    // output file.
    const std::unique_ptr<ListGrid> grid = makeGrid(args.value(1).toInt());
    const QStringList files = args.mid(2);
    frmVSPrintReport w;
    w.VsGrid = grid.get();
    QStringList answers;
    // "pdf" mode calls printToPdf on the same form once for each file, in order, and records each
    // answer.
    if (args.value(0) == QLatin1String("pdf")) {
        for (const QString& file : files)
            answers << (w.printToPdf(file) ? QStringLiteral("true") : QStringLiteral("false"));
    } else {
        QString file;
        // Replaces the static print hook so that 打印 writes a PDF. The lambda captures `file` by
        // reference, so each click prints to the name set just before it.
        frmVSPrintReport::printDialog = [&](QPrinter* p, QWidget*) {
            p->setOutputFormat(QPrinter::PdfFormat);
            p->setOutputFileName(file);
            return true;
        };
        // Waits up to a minute for 共, which appears only in the finished page line and not in the
        // "正在生成" line shown while building. A timeout returns 1 before anything is written to the
        // output.
        w.show();
        // Built: the page line counts the pages.
        if (!QTest::qWaitFor([&] { return label(&w, "lblPage")->text().contains(QStringLiteral("共")); }, 60000))
            return 1;
        for (const QString& f : files) {
            file = f;
            // Button 4 is 打印. The click returns only after that print is over, so the next file
            // name cannot be taken too early.
            QTest::mouseClick(button(&w, 4), Qt::LeftButton);
        }
        // The button reports nothing, so one "-" stands for all files in print mode.
        answers << QStringLiteral("-");
    }
    QTextStream out(stdout);
    // The first line holds the answers, separated by spaces. Each message follows on its own line,
    // which is the layout that fullDiskKeepsEarlierPdf splits on '\n' and compares.
    out << answers.join(QLatin1Char(' '));
    for (const QString& text : msgs.texts())
        out << '\n' << text;
    return 0;
}
}

// Each test drives a real frmVSPrintReport over a ListGrid. The static dialog hooks stand in for
// the page-setup and print dialogs, and init and cleanup reset them around every test.
class TestPreview : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void openingBuildsAndShowsPageText();
    void pageButtons_data();
    void pageButtons();
    void zoom_data();
    void zoom();
    void titleDialog_data();
    void titleDialog();
    void htmlExport();
    void htmlExportOnFullDisk();
    void htmlExportKeepsReadOnlyFile();
    void mergedHeaderCells();
    void pageSetupRebuilds();
    void pdfPagesAndText();
    void fullLastPage_data();
    void fullLastPage();
    void printButton();
    void wideTables_data();
    void wideTables();
    void longDocumentShowsProgress();
    void pageLabelWhileBuilding_data();
    void pageLabelWhileBuilding();
    void cancellingLongBuild_data();
    void cancellingLongBuild();
    void printedFileIsWholeOrUntouched_data();
    void printedFileIsWholeOrUntouched();
    void fullDiskKeepsEarlierPdf_data();
    void fullDiskKeepsEarlierPdf();
    void pdfThroughLink_data();
    void pdfThroughLink();
    void closing_data();
    void closing();

private:
    // Shows the preview as the command bar does and waits for its first build.
    void open(int rows = 120);

    // Built once in initTestCase and kept for all tests. It supplies the home folder for output
    // files and the record of messages shown.
    std::unique_ptr<Fixture> m_fx;
    // Owns the grid that the form reads through VsGrid. cleanup resets the form before this grid.
    std::unique_ptr<ListGrid> m_grid;
    std::unique_ptr<frmVSPrintReport> m_w;
};

// A single Fixture for the whole run. Per-test state is reset in init and cleanup instead.
void TestPreview::initTestCase() { m_fx = std::make_unique<Fixture>(); }

void TestPreview::init()
{
    // Each test starts without VSView.htm, so any copy it reads was written by its own preview.
    QFile::remove(AppPath() + QStringLiteral("/VSView.htm"));
    // The page-setup hook accepts and changes nothing. The print hook declines, so 打印 prints
    // nothing unless a test sets its own hook.
    frmVSPrintReport::pageSetupDialog = [](QPrinter*, QWidget*) { return true; };
    frmVSPrintReport::printDialog = [](QPrinter*, QWidget*) { return false; };
}

void TestPreview::cleanup()
{
    m_w.reset();
    m_grid.reset();
    // Both hooks are static, and some tests set lambdas that capture their own locals. Clearing
    // them keeps those lambdas from being called after the test ends.
    frmVSPrintReport::pageSetupDialog = {};
    frmVSPrintReport::printDialog = {};
}

// Builds a fresh grid and form each time. QTRY_VERIFY keeps the event loop running until the first
// build reports pages, since that build runs after show().
void TestPreview::open(int rows)
{
    m_grid = makeGrid(rows);
    m_w = std::make_unique<frmVSPrintReport>();
    m_w->VsGrid = m_grid.get();
    m_w->strReportTitle1 = Title;
    m_w->show();
    QVERIFY(QTest::qWaitForWindowActive(m_w.get()));
    QTRY_VERIFY(m_w->pageCount() > 0);
}

// With 120 rows, more than one page but fewer than 120 pages shows that rows split across pages
// with several rows to a page.
void TestPreview::openingBuildsAndShowsPageText()
{
    open();
    const int m = m_w->pageCount();
    QVERIFY2(m > 1 && m < 120, qPrintable(QString::number(m)));
    QCOMPARE(m_w->currentPage(), 1);
    QCOMPARE(label(m_w.get(), "lblPage")->text(), longText(1, m));
    QCOMPARE(m_w->windowTitle(), QStringLiteral("打印预览 (100%)"));
    QCOMPARE(label(m_w.get(), "Label1")->text(), QStringLiteral("单击鼠标左键右键可以放大或缩小报表"));
    QVERIFY(!label(m_w.get(), "imgIcon")->pixmap().isNull());
    const QStringList captions{QStringLiteral("上一页"), QStringLiteral("下一页"), QStringLiteral("页面设置"),
                               QStringLiteral("打印"), QStringLiteral("退出"), QStringLiteral("标题设置")};
    for (int i = 0; i < 6; ++i)
        QCOMPARE(button(m_w.get(), i + 1)->text(), captions.at(i));
}

// move is the expected change in page number. With 0, the page line must also keep its text
// exactly as before.
void TestPreview::pageButtons_data()
{
    QTest::addColumn<bool>("startOnLast");
    QTest::addColumn<int>("buttonNo");
    QTest::addColumn<int>("move");       // pages moved; 0: nothing happens, not even the text
    QTest::newRow("previous on page 1") << false << 1 << 0;
    QTest::newRow("next on page 1") << false << 2 << 1;
    QTest::newRow("next on the last page") << true << 2 << 0;
    QTest::newRow("previous on the last page") << true << 1 << -1;
}

void TestPreview::pageButtons()
{
    QFETCH(bool, startOnLast);
    QFETCH(int, buttonNo);
    QFETCH(int, move);
    open();
    const int m = m_w->pageCount();
    QLabel* page = label(m_w.get(), "lblPage");
    // Reaches the last page with m - 1 clicks on 下一页 from page 1.
    if (startOnLast) {
        for (int i = 1; i < m; ++i)
            QTest::mouseClick(button(m_w.get(), 2), Qt::LeftButton);
        QCOMPARE(m_w->currentPage(), m);
        QCOMPARE(page->text(), shortText(m, m));
        // Puts back the long form, so that in the rows where nothing should happen any rewrite
        // shows as a change to the short form.
        page->setText(longText(m, m));  // as the page-changed event leaves it
    }
    const int start = m_w->currentPage();
    const QString before = page->text();
    QTest::mouseClick(button(m_w.get(), buttonNo), Qt::LeftButton);
    QCOMPARE(m_w->currentPage(), start + move);
    // Example: 下一页 on page 1 of 5 expects page 2 and the line shortText(2, 5). 上一页 on page 1
    // expects page 1 and the line unchanged.
    QCOMPARE(page->text(), move ? shortText(start + move, m) : before);
}

// Keypad plus, Ctrl+Up and a left click zoom in; keypad minus, Ctrl+Down and a right click zoom
// out. The expected values start from 100%: one step in gives 125 and two give 150, while one step
// out gives 75 and two give 62.5.
void TestPreview::zoom_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("times");
    QTest::addColumn<QString>("percent");
    QTest::newRow("keypad plus") << "plus" << 1 << "125";
    QTest::newRow("keypad minus twice") << "minus" << 2 << "62.5";
    QTest::newRow("ctrl up") << "ctrlup" << 1 << "125";
    QTest::newRow("ctrl down") << "ctrldown" << 1 << "75";
    QTest::newRow("left click") << "left" << 2 << "150";
    QTest::newRow("right click") << "right" << 1 << "75";
}

void TestPreview::zoom()
{
    QFETCH(QString, action);
    QFETCH(int, times);
    QFETCH(QString, percent);
    open();
    QGraphicsView* view = pageView(m_w.get());
    for (int i = 0; i < times; ++i) {
        if (action == QLatin1String("plus"))
            QTest::keyClick(view, Qt::Key_Plus, Qt::KeypadModifier);
        else if (action == QLatin1String("minus"))
            QTest::keyClick(view, Qt::Key_Minus, Qt::KeypadModifier);
        else if (action == QLatin1String("ctrlup"))
            QTest::keyClick(view, Qt::Key_Up, Qt::ControlModifier);
        else if (action == QLatin1String("ctrldown"))
            QTest::keyClick(view, Qt::Key_Down, Qt::ControlModifier);
        else
            QTest::mouseClick(view->viewport(), action == QLatin1String("left") ? Qt::LeftButton : Qt::RightButton);
    }
    // The same string must also appear in the window title, so the title has to show 62.5 without
    // trailing zeros.
    QCOMPARE(m_w->zoom(), percent.toDouble());
    QCOMPARE(m_w->windowTitle(), QStringLiteral("打印预览 (%1%)").arg(percent));
}

void TestPreview::titleDialog_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::newRow("确定 sets the subtitle") << true;
    QTest::newRow("取消 changes nothing") << false;
}

void TestPreview::titleDialog()
{
    QFETCH(bool, confirm);
    open();
    const QString subtitle = QStringLiteral("二〇二六年度 <华东区>");
    // A row added while the preview is open shows after the dialog, whichever button closed it.
    m_grid->addRow({QStringLiteral("121"), rowName(121)});
    // Removing the file means the later readFile sees only what the rebuild after the dialog
    // wrote.
    QFile::remove(AppPath() + QStringLiteral("/VSView.htm"));

    bool seen = false;
    // Clicking 标题设置 blocks in the dialog's modal loop. A zero-delay timer runs inside that loop
    // once the dialog is up, and it inspects and closes the dialog.
    QTimer::singleShot(0, this, [&] {
        auto* dlg = qobject_cast<frmTitleStep*>(QApplication::activeModalWidget());
        QVERIFY(dlg);
        // A failed QVERIFY here only leaves the lambda. `seen`, checked after the click returns,
        // catches a dialog that never appeared.
        seen = true;
        // The expected title ends with a space.
        QCOMPARE(dlg->windowTitle(), QStringLiteral("标题设置 "));
        QCOMPARE(dlg->findChild<QLabel*>(QStringLiteral("Label1"))->text(), QStringLiteral("设置主标题"));
        QCOMPARE(dlg->findChild<QLabel*>(QStringLiteral("Label2"))->text(), QStringLiteral("设置副标题"));
        QCOMPARE(dlg->Text1->text(), Title);
        QCOMPARE(dlg->Text2->text(), QString());
        // Sets the text directly, since Chinese arrives through the input method rather than as
        // key presses.
        dlg->Text2->setText(subtitle);  // Chinese comes through the input method, not as key presses
        QPushButton* b = dlg->findChild<QPushButton*>(confirm ? QStringLiteral("Command1") : QStringLiteral("Command2"));
        QCOMPARE(b->text(), confirm ? QStringLiteral("确定(&O)") : QStringLiteral("取消(&C)"));
        QTest::mouseClick(b, Qt::LeftButton);
    });
    QTest::mouseClick(button(m_w.get(), 6), Qt::LeftButton);
    QVERIFY(seen);

    QCOMPARE(m_w->strReportTitle1, Title);
    QCOMPARE(m_w->strReportTitle2, confirm ? subtitle : QString());
    // After the dialog the page line goes back to its long form with the rebuilt count.
    QCOMPARE(label(m_w.get(), "lblPage")->text(), longText(m_w->currentPage(), m_w->pageCount()));
    const QString html = readFile(AppPath() + QStringLiteral("/VSView.htm"));
    QVERIFY(html.contains(rowName(121)));
    // The subtitle contains < and >, so the HTML may hold only its escaped form, and only when 确定
    // was pressed.
    QCOMPARE(html.contains(subtitle.toHtmlEscaped()), confirm);

    const QString pdf = m_fx->home() + QStringLiteral("/title.pdf");
    QVERIFY(m_w->printToPdf(pdf));
    // A null result means pdftotext is missing. The PDF checks are then skipped after printToPdf
    // has already been checked.
    if (pdfPageText(pdf, 1).isNull())
        QSKIP("pdftotext is not installed");
    // Every page carries the titles, not only the first.
    for (int p = 1; p <= m_w->pageCount(); ++p) {
        const QString text = pdfPageText(pdf, p);
        QVERIFY2(pdfHas(text, Title), qPrintable(QString::number(p)));
        // Checks only the part of the subtitle before the angle brackets.
        QVERIFY2(pdfHas(text, QStringLiteral("二〇二六年度")) == confirm, qPrintable(QString::number(p)));
    }
}

void TestPreview::htmlExport()
{
    open();
    const QString html = readFile(AppPath() + QStringLiteral("/VSView.htm"));
    QVERIFY(html.startsWith(QStringLiteral("<!DOCTYPE html>")));
    QVERIFY(html.contains(QStringLiteral("<meta charset=\"utf-8\">")));
    QVERIFY(html.contains(QStringLiteral("<title>打印文档</title>")));
    // The title must come before the table starts.
    QVERIFY(html.indexOf(Title) < html.indexOf(QStringLiteral("<table")));
    for (const QString& h : Headers)
        QVERIFY2(html.contains(QStringLiteral("<th>") + h + QStringLiteral("</th>")), qPrintable(h));
    for (int i = 1; i <= 120; ++i)
        QVERIFY2(html.contains(QStringLiteral("<td>") + rowName(i) + QStringLiteral("</td>")), qPrintable(rowName(i)));
    // 121 rows: the one header row plus the 120 data rows. Hidden columns add none.
    QCOMPARE(html.count(QStringLiteral("<tr>")), 121);
    // Row 7's remark must arrive with <, >, & and " all escaped.
    QVERIFY(html.contains(QStringLiteral("&lt;b&gt;&amp;&quot;注&quot;")));
    QVERIFY(!html.contains(QStringLiteral("<b>")));
    // Neither the hidden column's caption nor its 机密 cells may appear anywhere.
    QVERIFY(!html.contains(QStringLiteral("隐藏列")) && !html.contains(QStringLiteral("机密")));
}

// The folder's disk is full when a short list is previewed: the preview opens without a word
// and VSView.htm stays the earlier one.
void TestPreview::htmlExportOnFullDisk()
{
    // The first preview writes a three-row VSView.htm, whose bytes are what the full disk must
    // leave in place.
    open(3);
    const QString html = AppPath() + QStringLiteral("/VSView.htm");
    const QByteArray before = fileBytes(html);
    QVERIFY(before.contains("<table"));
    const QStringList entries = folderEntries(AppPath());

    // An empty environment means the shim could not be prepared. The test then fails rather than
    // running without it.
    const QProcessEnvironment env = fullDiskEnvironment(AppPath() + QLatin1Char('/'), 0);
    QVERIFY2(!env.isEmpty(), "the full-disk shim was not built");
    // The worker opens a five-row preview and prints to no file. Output of exactly "-" means no
    // message line followed, so the preview opened without telling the user anything.
    QCOMPARE(runSelfAsWorker({QStringLiteral("print"), QStringLiteral("5")}, env), QStringLiteral("-"));
    QCOMPARE(fileBytes(html), before);
    // The same folder listing shows that no partial or temporary file was left beside VSView.htm.
    QCOMPARE(folderEntries(AppPath()), entries);
}

// VSView.htm made read-only is the user's to keep: the preview opens without a word.
void TestPreview::htmlExportKeepsReadOnlyFile()
{
    const QString html = AppPath() + QStringLiteral("/VSView.htm");
    QFile f(html);
    // Four bytes of content that no real export could produce. This makes any overwrite visible.
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write("kept") == 4);
    f.close();
    // The next init can still remove this file: on POSIX, unlinking depends on write access to the
    // folder, not to the file.
    QVERIFY(::chmod(QFile::encodeName(html).constData(), 0444) == 0);
    const QStringList entries = folderEntries(AppPath());
    m_fx->msgs().clear();
    open(3);
    QCOMPARE(fileBytes(html), QByteArray("kept"));
    QCOMPARE(folderEntries(AppPath()), entries);
    // The read-only file must survive byte for byte, with no new file beside it and no message.
    QCOMPARE(m_fx->msgs().texts(), QStringList());
}

void TestPreview::mergedHeaderCells()
{
    // Two header rows: ID over both, 客户 over 名称 and 联系人 with a hidden column between.
    m_grid = std::make_unique<ListGrid>();
    // Column 2 is hidden and lies under the span of 客户, so the colspan in the HTML must count only
    // the visible columns.
    m_grid->setCols(4);
    m_grid->setRows(2);
    m_grid->setFixedRows(2);
    m_grid->setColHidden(2, true);
    const QStringList top{QStringLiteral("ID"), QStringLiteral("客户"), QString(), QString()};
    const QStringList second{QString(), QStringLiteral("名称"), QStringLiteral("隐藏"), QStringLiteral("联系人")};
    for (int c = 0; c < 4; ++c) {
        m_grid->setTextMatrix(0, c, top.at(c));
        m_grid->setTextMatrix(1, c, second.at(c));
    }
    // A span of 2 rows by 1 column becomes rowspan="2" on ID. The second header row then has no
    // cell for column 0.
    m_grid->setCellSpan(0, 0, 2, 1);
    // This span covers columns 1 to 3, but column 2 is hidden, so the expected colspan is 2.
    m_grid->setCellSpan(0, 1, 1, 3);
    m_grid->addRow({QStringLiteral("1"), QStringLiteral("甲公司"), QStringLiteral("x"), QStringLiteral("李四")});
    m_w = std::make_unique<frmVSPrintReport>();
    m_w->VsGrid = m_grid.get();
    // PrintGrid is called without showing the form, yet VSView.htm must still be written.
    m_w->PrintGrid();
    const QString html = readFile(AppPath() + QStringLiteral("/VSView.htm"));
    QVERIFY2(html.contains(QStringLiteral("<thead>\n<tr><th rowspan=\"2\">ID</th><th colspan=\"2\">客户</th></tr>\n"
                                          "<tr><th>名称</th><th>联系人</th></tr>\n</thead>")),
             qPrintable(html));
    // The data row drops the hidden cell "x" as well.
    QVERIFY(html.contains(QStringLiteral("<tr><td>1</td><td>甲公司</td><td>李四</td></tr>")));
}

void TestPreview::pageSetupRebuilds()
{
    open();
    const int portrait = m_w->pageCount();
    // Removing the file and checking for it afterwards shows that 页面设置 ran a new build.
    QFile::remove(AppPath() + QStringLiteral("/VSView.htm"));
    frmVSPrintReport::pageSetupDialog = [](QPrinter* p, QWidget*) {
        // The hook turns the paper to landscape as if the user had chosen it in the dialog.
        p->setPageOrientation(QPageLayout::Landscape);
        return true;
    };
    QTest::mouseClick(button(m_w.get(), 3), Qt::LeftButton);
    QVERIFY(QFile::exists(AppPath() + QStringLiteral("/VSView.htm")));
    QVERIFY2(m_w->pageCount() > portrait, "landscape paper holds fewer rows a page");
    // After 页面设置 the page line is in its short form.
    QCOMPARE(label(m_w.get(), "lblPage")->text(), shortText(m_w->currentPage(), m_w->pageCount()));
}

void TestPreview::pdfPagesAndText()
{
    open();
    // The footer is set after the first build, so PrintGrid has to rebuild before the PDF can
    // carry it.
    m_w->strReportFooter1 = QStringLiteral("打印人: 管理员");
    m_w->PrintGrid();
    const int m = m_w->pageCount();
    const QString pdf = m_fx->home() + QStringLiteral("/list.pdf");
    QVERIFY(m_w->printToPdf(pdf));
    // The PDF must have as many page objects as the preview has pages.
    QCOMPARE(pdfPages(pdf), m);
    // A folder that does not exist makes printToPdf answer false.
    QVERIFY(!m_w->printToPdf(m_fx->home() + QStringLiteral("/no/such/folder/x.pdf")));

    if (pdfPageText(pdf, 1).isNull())
        QSKIP("pdftotext is not installed");
    // Every page: the title, the header row, then its share of the rows, in order, each once.
    static const QRegularExpression rowRe(QStringLiteral("行(\\d{3})"));
    // Row numbers must run 1, 2, 3 … across the pages. `next` ends at 121 only when all 120 rows
    // appear once each, in order.
    int next = 1;
    QList<int> perPage;
    for (int p = 1; p <= m; ++p) {
        const QString text = pdfPageText(pdf, p);
        QVERIFY2(pdfHas(text, Title), qPrintable(QString::number(p)));
        for (const QString& h : Headers)
            QVERIFY2(pdfHas(text, h), qPrintable(QStringLiteral("%1 on page %2").arg(h).arg(p)));
        QVERIFY(!pdfHas(text, QStringLiteral("机密")));
        // The closing footer appears on the last page and on no other.
        QCOMPARE(pdfHas(text, m_w->strReportFooter1), p == m);
        QVERIFY2(pdfHas(text, longText(p, m)), qPrintable(text));
        int count = 0;
        for (auto it = rowRe.globalMatch(text); it.hasNext();) {
            QCOMPARE(it.next().captured(1).toInt(), next);
            ++next;
            ++count;
        }
        perPage << count;
    }
    QCOMPARE(next, 121);
    // Every page but the last holds the same number of rows. The last holds at least one and no
    // more than that.
    for (int p = 0; p + 1 < m; ++p)
        QCOMPARE(perPage.at(p), perPage.first());
    QVERIFY(perPage.last() >= 1 && perPage.last() <= perPage.first());
}

void TestPreview::fullLastPage_data()
{
    QTest::addColumn<QString>("footer");
    QTest::addColumn<int>("pages");
    // Two pages filled to the last row: only a closing line with text needs a third.
    QTest::newRow("empty closing line") << QString() << 2;
    QTest::newRow("closing line with text") << QStringLiteral("打印人: 管理员") << 3;
}

void TestPreview::fullLastPage()
{
    QFETCH(QString, footer);
    QFETCH(int, pages);
    open();
    // A separate document built from the same grid and printer tells how many rows fit on a page.
    // A page covers rows first up to but not including end.
    PreviewDocument probe;
    probe.build(m_grid.get(), Title, QString(), QString());
    const PreviewDocument::Page first = probe.paginate(m_w->printer()).first();
    const int perPage = first.end - first.first;
    QVERIFY(perPage > 1 && perPage < 120);

    // Exactly two full pages of rows. For example, with 40 rows a page this is 80 rows: two pages
    // with an empty footer, three when the footer has text.
    m_grid = makeGrid(2 * perPage);
    m_w->VsGrid = m_grid.get();
    m_w->strReportFooter1 = footer;
    m_w->PrintGrid();
    QCOMPARE(m_w->pageCount(), pages);
    const QString pdf = m_fx->home() + QStringLiteral("/full.pdf");
    QVERIFY(m_w->printToPdf(pdf));
    // The PDF must agree with the preview on the extra page.
    QCOMPARE(pdfPages(pdf), pages);
}

void TestPreview::printButton()
{
    open();
    const QString out = m_fx->home() + QStringLiteral("/printed.pdf");
    int asked = 0;
    frmVSPrintReport::printDialog = [&](QPrinter* p, QWidget*) {
        ++asked;
        p->setOutputFormat(QPrinter::PdfFormat);
        p->setOutputFileName(out);
        return true;
    };
    // Moves to page 2 first, so the restored page line can be checked against a page other than 1.
    QTest::mouseClick(button(m_w.get(), 2), Qt::LeftButton);
    // Clearing the line shows that printing writes it again and does not just leave it as it was.
    label(m_w.get(), "lblPage")->clear();
    QTest::mouseClick(button(m_w.get(), 4), Qt::LeftButton);
    // The print dialog hook is asked once for each 打印 click.
    QCOMPARE(asked, 1);
    QCOMPARE(pdfPages(out), m_w->pageCount());
    // After printing, the line shows the page that was current before, in short form.
    QCOMPARE(label(m_w.get(), "lblPage")->text(), shortText(2, m_w->pageCount()));
}

void TestPreview::wideTables_data()
{
    QTest::addColumn<int>("columns");      // each as wide as "第199行第11列", whatever the screen's width
    QTest::addColumn<bool>("shrunk");
    QTest::addColumn<bool>("bands");       // continues its columns on further pages
    QTest::addColumn<int>("nameCol");
    QTest::addColumn<bool>("nameAlone");   // the columns before the name take too much room to repeat
    QTest::newRow("fits the paper") << 2 << false << false << 1 << false;
    QTest::newRow("shrinks to the paper") << 9 << true << false << 1 << false;
    QTest::newRow("too wide to stay legible") << 20 << true << true << 1 << false;
    QTest::newRow("name column far right") << 20 << true << true << 8 << true;
}

// Every column is given the same width of 500. The data comment says the width actually used
// follows the cell text.
void TestPreview::wideTables()
{
    QFETCH(int, columns);
    QFETCH(bool, shrunk);
    QFETCH(bool, bands);
    QFETCH(int, nameCol);
    QFETCH(bool, nameAlone);
    ListGrid g;
    g.setCols(columns);
    g.setRows(1);
    for (int c = 0; c < columns; ++c) {
        g.setTextMatrix(0, c, QStringLiteral("列%1").arg(c));
        g.setColWidth(c, 500);
    }
    // The name column sets how many leading columns identify a row. identifyingColumns() must
    // return nameCol + 1 in every case.
    g.setNameCol(nameCol);
    for (int r = 0; r < 200; ++r) {
        QStringList cells;
        for (int c = 0; c < columns; ++c)
            cells << QStringLiteral("第%1行第%2列").arg(r).arg(c);
        g.addRow(cells);
    }
    frmVSPrintReport w;
    PreviewDocument doc;
    doc.build(&g, Title, QString(), QString());
    // A scale below 1 means the type was shrunk to fit the paper width. More than one band means
    // the columns continue on further pages.
    const double scale = doc.tableScale(w.printer());
    const int n = doc.bandCount(w.printer());
    QCOMPARE(scale < 1, shrunk);
    QCOMPARE(n > 1, bands);
    // Shrinking never takes the font below 8 points; the 0.01 allows for rounding.
    QVERIFY(scale * g.font().pointSizeF() >= 8 - 0.01);
    QCOMPARE(doc.identifyingColumns(), nameCol + 1);
    // Every band prints every row, band after band.
    const QList<PreviewDocument::Page> pages = doc.paginate(w.printer());
    // Every band has the same number of pages, so the page count is a multiple of the band count.
    QCOMPARE(pages.size() % n, 0);
    // An empty string from bandOrderFault means the pages run band after band, each band covering
    // all the rows.
    const QString fault = bandOrderFault(pages, g.fixedRows(), g.rows(), n);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));

    // On paper, each column's header and cells are on the page of its band.
    w.VsGrid = &g;
    w.PrintGrid();
    const QString pdf = m_fx->home() + QStringLiteral("/wide.pdf");
    QVERIFY(w.printToPdf(pdf));
    if (pdfPageText(pdf, 1).isNull())
        QSKIP("pdftotext is not installed");
    QString all;
    for (int i = 0; i < pages.size(); ++i) {
        // A page whose first row is the first data row starts a band. Only those pages are read.
        if (pages.at(i).first != g.fixedRows())
            continue;  // each band's first page
        const QString text = pdfPageText(pdf, i + 1);
        // Every band names its rows by the columns up to the name column, or by the name alone.
        QVERIFY2(text.contains(QStringLiteral("第0行第%1列").arg(nameCol)), qPrintable(text));
        // Column 0 appears on band 0 always, and on later bands only when the leading columns
        // repeat rather than the name alone.
        QCOMPARE(text.contains(QStringLiteral("第0行第0列")), pages.at(i).band == 0 || !nameAlone);
        all += text;
    }
    for (int c = 0; c < columns; ++c) {
        QVERIFY2(all.contains(QStringLiteral("第0行第%1列").arg(c)), qPrintable(QString::number(c)));
        QVERIFY(all.contains(QStringLiteral("列%1").arg(c)));
    }
    // No ellipsis (U+2026) anywhere, so no cell or caption was cut short to fit.
    QVERIFY(!all.contains(QChar(0x2026)));

    // Landscape paper continues fewer columns and never shrinks the type further.
    w.printer()->setPageOrientation(QPageLayout::Landscape);
    // Landscape paper is wider, so the scale must not fall. The band count must drop, or at least
    // not grow when the name column alone repeats.
    QVERIFY(doc.tableScale(w.printer()) >= scale);
    if (bands)
        QVERIFY(nameAlone ? doc.bandCount(w.printer()) <= n : doc.bandCount(w.printer()) < n);
}

void TestPreview::longDocumentShowsProgress()
{
    // While hundreds of pages are drawn a progress bar shows, and events are served.
    m_grid = makeGrid(3000);
    m_w = std::make_unique<frmVSPrintReport>();
    m_w->VsGrid = m_grid.get();
    bool seen = false;
    int ticks = 0;
    QTimer probe;
    probe.setInterval(5);
    // The 5 ms timer only fires while the event loop runs. More than one tick means the build kept
    // serving events.
    connect(&probe, &QTimer::timeout, this, [&] {
        ++ticks;
        // The bar counts as seen only while it is visible and short of its maximum, which means
        // during the build.
        if (auto* bar = m_w->findChild<QProgressDialog*>(QStringLiteral("previewProgress")))
            seen = seen || (bar->isVisible() && bar->value() < bar->maximum());
    });
    probe.start();
    m_w->show();
    QTRY_VERIFY(m_w->pageCount() > 20);
    QVERIFY(seen);
    QVERIFY(ticks > 1);
    // Once the build is done the progress dialog is gone, not merely hidden.
    QVERIFY(!m_w->findChild<QProgressDialog*>(QStringLiteral("previewProgress")));
}

void TestPreview::pageLabelWhileBuilding_data()
{
    QTest::addColumn<bool>("pageSetup");   // the build after 页面设置, else the first showing
    QTest::newRow("opening") << false;
    QTest::newRow("page setup") << true;
}

void TestPreview::pageLabelWhileBuilding()
{
    // While the pages are made the label says so, with the count so far; then the real count.
    QFETCH(bool, pageSetup);
    m_grid = makeGrid(3000);
    m_w = std::make_unique<frmVSPrintReport>();
    m_w->VsGrid = m_grid.get();
    // For the 页面设置 case, the first build is finished first, so only the rebuild is watched.
    if (pageSetup) {
        m_w->show();
        QTRY_VERIFY(m_w->pageCount() > 20);
    }
    QStringList seen;
    QTimer probe;
    probe.setInterval(5);
    connect(&probe, &QTimer::timeout, this, [&] {
        auto* bar = m_w->findChild<QProgressDialog*>(QStringLiteral("previewProgress"));
        // Records each new text the page line shows while the bar is up, skipping repeats.
        if (bar && bar->isVisible() && (seen.isEmpty() || seen.last() != label(m_w.get(), "lblPage")->text()))
            seen << label(m_w.get(), "lblPage")->text();
    });
    probe.start();
    if (pageSetup)
        QTest::mouseClick(button(m_w.get(), 3), Qt::LeftButton);
    else
        m_w->show();
    QTRY_VERIFY(!m_w->findChild<QProgressDialog*>(QStringLiteral("previewProgress")));
    QTRY_VERIFY(m_w->pageCount() > 20);
    probe.stop();
    const int m = m_w->pageCount();
    QVERIFY2(seen.size() >= 2, qPrintable(seen.join(QLatin1Char('|'))));
    // While building, the line keeps page 1 and shows the pages made so far. For example, "第 1 页
    // (正在生成，已有 37 页)".
    static const QRegularExpression making(QStringLiteral("^第 1 页 \\(正在生成，已有 (\\d+) 页\\)$"));
    QList<int> counts;
    for (const QString& text : seen) {
        const QRegularExpressionMatch made = making.match(text);
        QVERIFY2(made.hasMatch(), qPrintable(text));
        counts << made.captured(1).toInt();
        // Each count seen lies between the first count and the final page count.
        QVERIFY(counts.last() >= counts.first() && counts.last() <= m);
    }
    // The first count must be below the final one, so the line was seen mid-build and not only at
    // its end.
    QVERIFY(counts.first() < m);
    // The finished line is short after 页面设置 and long after opening.
    QCOMPARE(label(m_w.get(), "lblPage")->text(), pageSetup ? shortText(1, m) : longText(1, m));
}

void TestPreview::cancellingLongBuild_data()
{
    QTest::addColumn<bool>("printing");    // 打印 rebuilds the pages for the printer
    QTest::addColumn<QString>("saying");
    QTest::newRow("preview") << false << QStringLiteral("正在生成打印预览…");
    QTest::newRow("print") << true << QStringLiteral("正在打印…");
}

void TestPreview::cancellingLongBuild()
{
    QFETCH(bool, printing);
    QFETCH(QString, saying);
    m_grid = makeGrid(3000);
    m_w = std::make_unique<frmVSPrintReport>();
    m_w->VsGrid = m_grid.get();
    PreviewDocument whole;
    // Built without a title to get the page count that the bar's maximum must equal.
    whole.build(m_grid.get(), QString(), QString(), QString());
    const int pages = int(whole.paginate(m_w->printer()).size());
    // For the print case, the preview is allowed to finish, and the hook aims 打印 at a PDF file so
    // that the print run shows its own bar.
    if (printing) {
        m_w->show();
        QTRY_COMPARE(m_w->pageCount(), pages);
        frmVSPrintReport::printDialog = [&](QPrinter* p, QWidget*) {
            p->setOutputFormat(QPrinter::PdfFormat);
            p->setOutputFileName(m_fx->home() + QStringLiteral("/cancelled.pdf"));
            return true;
        };
    }
    QString said;
    int at = 0, of = 0;
    QTimer probe;
    probe.setInterval(5);
    connect(&probe, &QTimer::timeout, this, [&] {
        auto* bar = m_w->findChild<QProgressDialog*>(QStringLiteral("previewProgress"));
        // Waits until the bar has moved past 1. Once `at` is set it does nothing, so 取消 is clicked
        // only once.
        if (at || !bar || !bar->isVisible() || bar->value() < 2)
            return;
        said = bar->labelText();
        at = bar->value();
        of = bar->maximum();
        auto* cancel = bar->findChild<QPushButton*>();
        QVERIFY(cancel);
        QCOMPARE(cancel->text(), QStringLiteral("取消"));
        QTest::mouseClick(cancel, Qt::LeftButton);
    });
    probe.start();
    if (printing)
        QTest::mouseClick(button(m_w.get(), 4), Qt::LeftButton);
    else
        m_w->show();
    QTRY_VERIFY(at > 0);
    QCOMPARE(said, saying);
    QCOMPARE(of, pages);
    QTRY_VERIFY(!m_w->findChild<QProgressDialog*>(QStringLiteral("previewProgress")));
    // The build stops there; a cancelled preview goes back to the list, a cancelled print
    // back to the preview.
    QCOMPARE(m_w->isVisible(), printing);
    if (!printing)
        QVERIFY2(m_w->pageCount() < pages, qPrintable(QStringLiteral("%1 of %2").arg(m_w->pageCount()).arg(pages)));
}

void TestPreview::printedFileIsWholeOrUntouched_data()
{
    QTest::addColumn<QString>("target");   // below the output folder
    QTest::addColumn<bool>("earlier");     // a complete list is there from before
    QTest::addColumn<bool>("cancel");      // 取消 at a fifth of the pages
    QTest::addColumn<bool>("fails");
    QTest::addColumn<bool>("readOnly");    // the earlier list made read-only
    QTest::newRow("whole, replacing") << QStringLiteral("list.pdf") << true << false << false << false;
    QTest::newRow("cancelled over an earlier list") << QStringLiteral("list.pdf") << true << true << false << false;
    QTest::newRow("cancelled, new file") << QStringLiteral("list.pdf") << false << true << false << false;
    QTest::newRow("no such folder") << QStringLiteral("gone/list.pdf") << false << false << true << false;
    QTest::newRow("name taken by a folder") << QStringLiteral("taken.pdf") << false << false << true << false;
    QTest::newRow("an earlier list made read-only") << QStringLiteral("list.pdf") << true << false << true << true;
    // 83 copies of a character that takes 3 bytes in UTF-8 give 249 bytes, and ".pdf" brings the
    // name to 253.
    QTest::newRow("a name of 253 bytes, replacing") << QString(83, QChar(0x5370)) + QStringLiteral(".pdf") << true << false << false << false;
}

void TestPreview::printedFileIsWholeOrUntouched()
{
    QFETCH(QString, target);
    QFETCH(bool, earlier);
    QFETCH(bool, cancel);
    QFETCH(bool, fails);
    QFETCH(bool, readOnly);
    const QString dir = m_fx->home() + QStringLiteral("/out");
    QDir(dir).removeRecursively();
    // A folder called taken.pdf occupies that name, so the row printing there must fail.
    QVERIFY(QDir().mkpath(dir + QStringLiteral("/taken.pdf")));
    const QString file = dir + QLatin1Char('/') + target;

    m_grid = makeGrid(3000);
    m_w = std::make_unique<frmVSPrintReport>();
    m_w->VsGrid = m_grid.get();
    m_w->show();
    QTRY_VERIFY(m_w->pageCount() > 50);
    const int pages = m_w->pageCount();
    QByteArray before;
    if (earlier) {
        // The list of another day, a few pages shorter.
        const std::unique_ptr<ListGrid> older = makeGrid(2900);
        m_w->VsGrid = older.get();
        m_w->PrintGrid();
        QVERIFY(m_w->printToPdf(file));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        before = f.readAll();
        QVERIFY(pdfPages(file) < pages);
        if (readOnly) QVERIFY(::chmod(QFile::encodeName(file).constData(), 0444) == 0);
        m_w->VsGrid = m_grid.get();
        // Switches back to the full grid and rebuilds, so 打印 prints the 3000-row list.
        m_w->PrintGrid();
    }
    // A snapshot taken after any earlier file exists. Cancels and failures must leave exactly this
    // listing.
    const QStringList entries = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    frmVSPrintReport::printDialog = [&](QPrinter* p, QWidget*) {
        p->setOutputFormat(QPrinter::PdfFormat);
        p->setOutputFileName(file);
        return true;
    };
    int at = 0;
    QTimer probe;
    probe.setInterval(5);
    connect(&probe, &QTimer::timeout, this, [&] {
        auto* bar = m_w->findChild<QProgressDialog*>(QStringLiteral("previewProgress"));
        // Clicks cancel once the bar reaches a fifth of its maximum, and only once.
        if (!cancel || at || !bar || !bar->isVisible() || bar->value() < bar->maximum() / 5)
            return;
        at = bar->value();
        QTest::mouseClick(bar->findChild<QPushButton*>(), Qt::LeftButton);
    });
    probe.start();
    m_fx->msgs().clear();
    // The click returns when printing finishes or is cancelled. Meanwhile the probe runs inside
    // the print's event loop.
    QTest::mouseClick(button(m_w.get(), 4), Qt::LeftButton);
    probe.stop();
    QTRY_VERIFY(!m_w->findChild<QProgressDialog*>(QStringLiteral("previewProgress")));
    QCOMPARE(at > 0, cancel);
    QVERIFY(at < pages);

    if (cancel || fails) {
        // The earlier file as it was, byte for byte, and not a page of the new one anywhere.
        QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), entries);
        if (earlier) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY(f.readAll() == before);
        }
    } else {
        QCOMPARE(pdfPages(file), pages);
        QStringList written = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        // A finished print leaves only the target and the taken.pdf folder.
        QStringList expected{target, QStringLiteral("taken.pdf")};
        written.sort();
        expected.sort();
        QCOMPARE(written, expected);
    }
    QVERIFY(QFileInfo(dir + QStringLiteral("/taken.pdf")).isDir());
    // A cancel is the user's own; a failure says so, naming the file.
    if (fails) {
        // A failure gives exactly one message. It names the file in native form and uses the
        // Critical style.
        QCOMPARE(m_fx->msgs().texts().size(), 1);
        QVERIFY2(m_fx->msgs().lastText().contains(QDir::toNativeSeparators(file)), qPrintable(m_fx->msgs().lastText()));
        QCOMPARE(m_fx->msgs().requests.last().style, int(Msg::Critical));
    } else {
        // A cancel or a success shows no message.
        QCOMPARE(m_fx->msgs().texts(), QStringList());
    }
}

// A disk that fills up while a long list is printed over a short one: Qt's PDF writer says
// nothing of the writes the disk refused, yet the earlier file stays and the user is told.
// Printed again in the same preview where there is room, the file is whole.
void TestPreview::fullDiskKeepsEarlierPdf_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("answers");   // of printToPdf; "-" for the button
    QTest::newRow("printToPdf") << QStringLiteral("pdf") << QStringLiteral("false true");
    QTest::newRow("打印 to a PDF file") << QStringLiteral("print") << QStringLiteral("-");
}

void TestPreview::fullDiskKeepsEarlierPdf()
{
    QFETCH(QString, how);
    QFETCH(QString, answers);
    const QString dir = m_fx->home() + QStringLiteral("/full");
    const QString room = m_fx->home() + QStringLiteral("/room");
    // `dir` is the folder where writes will run out of room. `room` takes the second print, which
    // must succeed.
    for (const QString& d : {dir, room}) {
        QDir(d).removeRecursively();
        QVERIFY(QDir().mkpath(d));
    }
    const QString file = dir + QStringLiteral("/list.pdf");
    const QString again = room + QStringLiteral("/list.pdf");
    open(300);
    // Printed before the shim is in place, so this complete file is the one the failed print must
    // leave untouched.
    QVERIFY(m_w->printToPdf(file));
    const QByteArray before = fileBytes(file);
    QVERIFY(pdfPages(file) > 1);

    const QProcessEnvironment env = fullDiskEnvironment(dir + QLatin1Char('/'), 40 * 1024);
    QVERIFY2(!env.isEmpty(), "the full-disk shim was not built");
    // The worker prints 3000 rows to `file` and then to `again`, both from one preview.
    const QString printed = runSelfAsWorker({how, QStringLiteral("3000"), file, again}, env);
    // Expected output: the answers line ("false true" for printToPdf), then exactly one message
    // naming the file that could not be written.
    QCOMPARE(printed.split(QLatin1Char('\n')),
             QStringList({answers, QStringLiteral("打印失败，无法写入文件：%1").arg(QDir::toNativeSeparators(file))}));
    QVERIFY(fileBytes(file) == before);
    // Only the earlier list.pdf is in each folder, with no leftovers.
    QCOMPARE(folderEntries(dir), QStringList{QStringLiteral("list.pdf")});
    QCOMPARE(folderEntries(room), QStringList{QStringLiteral("list.pdf")});
    // Every page of the worker's list, untitled as there.
    m_grid = makeGrid(3000);
    m_w = std::make_unique<frmVSPrintReport>();
    m_w->VsGrid = m_grid.get();
    m_w->show();
    QTRY_VERIFY_WITH_TIMEOUT(label(m_w.get(), "lblPage")->text().contains(QStringLiteral("共")), 60000);
    QCOMPARE(pdfPages(again), m_w->pageCount());
}

// A file aimed at a link (to a share or a USB disk) is written where the link points; the
// link stays a link and nothing is left beside either.
void TestPreview::pdfThroughLink_data()
{
    QTest::addColumn<QStringList>("links");   // name in links/ -> what it points to; the first is printed to
    QTest::addColumn<bool>("earlier");        // other/real.pdf is there from before
    // Each pair is a link name in links/ and its target. Targets are relative to links/, and @
    // stands for the test folder.
    QTest::newRow("relative link over an earlier file") << QStringList{"list.pdf", "../other/real.pdf"} << true;
    // Here real.pdf does not exist yet, so the print must create it through the link.
    QTest::newRow("absolute link, file not made yet") << QStringList{"list.pdf", "@/other/real.pdf"} << false;
    // The first link points to a second link, which points to the real file.
    QTest::newRow("link to a link") << QStringList{"list.pdf", "step.pdf", "step.pdf", "../other/real.pdf"} << true;
}

void TestPreview::pdfThroughLink()
{
    QFETCH(QStringList, links);
    QFETCH(bool, earlier);
    const QString dir = m_fx->home() + QStringLiteral("/linked");
    QDir(dir).removeRecursively();
    QVERIFY(QDir().mkpath(dir + QStringLiteral("/links")));
    QVERIFY(QDir().mkpath(dir + QStringLiteral("/other")));
    const QString real = dir + QStringLiteral("/other/real.pdf");
    if (earlier) {
        QFile f(real);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("the list of another day");
    }
    for (int i = 0; i + 1 < links.size(); i += 2) {
        QString to = links.at(i + 1);
        // Turns @ into the test folder's absolute path.
        to.replace(QLatin1Char('@'), dir);
        QVERIFY(::symlink(QFile::encodeName(to).constData(), QFile::encodeName(dir + QStringLiteral("/links/") + links.at(i)).constData()) == 0);
    }
    // Taken before printing, so that any file left in links/ shows up.
    const QStringList linksBefore = folderEntries(dir + QStringLiteral("/links"));
    const QString file = dir + QStringLiteral("/links/") + links.first();

    open();
    m_fx->msgs().clear();
    QVERIFY(m_w->printToPdf(file));
    QCOMPARE(m_fx->msgs().texts(), QStringList());
    // The link must still be a link and must still resolve to real.pdf, which now holds the whole
    // list.
    QVERIFY(QFileInfo(file).isSymLink());
    QCOMPARE(QFileInfo(file).canonicalFilePath(), QFileInfo(real).canonicalFilePath());
    QCOMPARE(pdfPages(real), m_w->pageCount());
    QCOMPARE(folderEntries(dir + QStringLiteral("/links")), linksBefore);
    // Nothing beside real.pdf, such as a temporary file, may remain in the target folder.
    QCOMPARE(folderEntries(dir + QStringLiteral("/other")), QStringList{QStringLiteral("real.pdf")});
}

void TestPreview::closing_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("Esc") << true;
    QTest::newRow("退出") << false;
}

void TestPreview::closing()
{
    QFETCH(bool, escape);
    open();
    // Esc goes to the page view; 退出 is button 5.
    if (escape)
        QTest::keyClick(pageView(m_w.get()), Qt::Key_Escape);
    else
        QTest::mouseClick(button(m_w.get(), 5), Qt::LeftButton);
    QVERIFY(!m_w->isVisible());
    // On closing, the form lets go of its grid but keeps the titles it was given.
    QVERIFY(m_w->VsGrid.isNull());
    QCOMPARE(m_w->strReportTitle1, Title);
}

// runWorker serves the worker runs: the argument lists passed to runSelfAsWorker match what it
// reads.
TKW_TEST_MAIN_WITH_WORKER(TestPreview, runWorker)
#include "test_preview.moc"
