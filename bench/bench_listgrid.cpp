// Fills the list grid the way the customer list does (18 columns, one tab-joined line per
// row) and prints fill time, scroll-and-repaint time and resident memory.
// Run: QT_QPA_PLATFORM=offscreen ./bench_listgrid
#include "ListGrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <cstdio>

namespace {
const QStringList kHeaders = {"ID", "序号", "客户名称", "客户类型", "简称", "地址", "电话", "传真", "邮编",
                              "联系人", "开户行", "帐号", "税号", "邮箱", "网址", "备注", "增加人", "增加日期"};
// A width of -1 fails the check in prepare, so the ID column keeps whatever width the grid gives
// it by default.
const int kWidths[] = {-1, 600, 3000, 1000, 1000, 3000, 1500, 1500, 1000, 1000, 1000, 1500, 1500, 1500, 1500, 3000, 1500, 2000};

// Reads the resident set size in kB from /proc/self/status, so it works only on Linux and returns
// -1 when the file cannot be opened or has no VmRSS line. For "VmRSS:    123456 kB", mid(6) and
// trimmed give "123456 kB" and the first space-separated field gives 123456.
long rssKb() {
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// Builds n rows of 18 cells in kHeaders order, cycling names, kinds and people by i modulo their
// array sizes. For i = 0 the row has ID 100000, sequence 1, and a remark, because only rows where
// i % 4 == 0 get one. The date's seconds, i % 50 + 10, always fall in 10..59.
QStringList makeLines(int n) {
    static const char* const cities[] = {"北京市朝阳区建国路", "上海市浦东新区张江路", "广州市天河区体育西路",
                                         "深圳市南山区科技园南路", "杭州市西湖区文三路"};
    static const char* const names[] = {"华夏科技", "东方机电", "长城建材", "天元软件", "金桥贸易", "瑞丰化工"};
    static const char* const kinds[] = {"重要客户", "一般客户", "潜在客户"};
    static const char* const people[] = {"张伟", "王芳", "李娜", "刘洋", "陈静", "杨磊"};
    QStringList lines;
    lines.reserve(n);
    for (int i = 0; i < n; ++i) {
        const QString id = QString::number(100000 + i);
        const QStringList cells = {
            id,
            QString::number(i + 1),
            QStringLiteral("%1%2有限公司").arg(QString::fromUtf8(names[i % 6])).arg(i),
            QString::fromUtf8(kinds[i % 3]),
            QString::fromUtf8(names[i % 6]),
            QStringLiteral("%1%2号").arg(QString::fromUtf8(cities[i % 5])).arg(i % 900 + 1),
            QStringLiteral("010-%1").arg(60000000 + i),
            QStringLiteral("010-%1").arg(70000000 + i),
            QString::number(100000 + i % 899),
            QString::fromUtf8(people[i % 6]),
            QStringLiteral("中国工商银行"),
            QStringLiteral("62220200%1").arg(10000000 + i),
            QStringLiteral("91110105%1X").arg(1000000 + i),
            QStringLiteral("sales%1@example.com").arg(i),
            QStringLiteral("www.example%1.com").arg(i % 97),
            i % 4 ? QString() : QStringLiteral("年度框架协议，按季度结算货款"),
            QString::fromUtf8(people[(i + 3) % 6]),
            QStringLiteral("2025/%1/%2 9:%3:00").arg(i % 12 + 1).arg(i % 28 + 1).arg(i % 50 + 10, 2, 10, QChar('0')),
        };
        // Empty remark cells still keep their place, so every line has exactly 17 tabs.
        lines << cells.join(u'\t');
    }
    return lines;
}

// Row 0 holds the header text, and clear() runs first so one grid can be reused between runs.
void prepare(ListGrid& g) {
    g.clear();
    g.setCols(18);
    g.setRows(1);
    g.setRowHeightTwips(280);
    for (int c = 0; c < 18; ++c) {
        g.setTextMatrix(0, c, kHeaders[c]);
        if (kWidths[c] > 0)
            g.setColWidth(c, kWidths[c]);
    }
}

// RSS is read three times: before the lines exist, after they are built, and after the fill. This
// way the grid's own cost is the difference between the last two readings.
void run(ListGrid& g, int n) {
    const long rssStart = rssKb();
    QStringList lines = makeLines(n);
    const long rssLines = rssKb();

    prepare(g);
    QElapsedTimer t;
    t.start();
    g.beginUpdate();
    for (const QString& line : lines)
        g.addItem(line);
    g.endUpdate();
    const double fillMs = t.nsecsElapsed() / 1e6;
    const long rssFilled = rssKb();
    lines.clear();  // the grid shares the lines' text, so this frees only the list itself

    t.restart();
    // Pending events are delivered first, so the timing includes any queued layout work as well as
    // the synchronous repaint.
    QCoreApplication::processEvents();
    g.viewport()->repaint();
    const double firstPaintMs = t.nsecsElapsed() / 1e6;

    // Page by page, every page drawn in full: the worst case.
    QScrollBar* sb = g.verticalScrollBar();
    int pages = 0;
    t.restart();
    // Steps through 0..maximum inclusive by pageStep, counting each step. With maximum 100 and
    // pageStep 30, v takes the values 0, 30, 60 and 90, giving 4 pages.
    for (int v = 0; v <= sb->maximum(); v += sb->pageStep(), ++pages) {
        sb->setValue(v);
        g.viewport()->repaint();
    }
    const double pageMs = t.nsecsElapsed() / 1e6;

    // Wheel notches of three rows from the top: the view moves what it already drew.
    sb->setValue(0);
    // Lets the jump back to the top settle, so it is not counted in the notch timing.
    QCoreApplication::processEvents();
    const int notches = 300;
    t.restart();
    for (int i = 1; i <= notches; ++i) {
        // Targets 3, 6, … 900. The scroll bar clamps any value past maximum, so in a short grid
        // the last notches do not move the view.
        sb->setValue(i * 3);
        // Events are processed here instead of calling repaint(), so the view can scroll its
        // existing pixels and draw only the newly exposed rows.
        QCoreApplication::processEvents();
    }
    const double notchMs = t.nsecsElapsed() / 1e6;
    const long rssScrolled = rssKb();

    t.restart();
    const QString text = g.toTabText(false);
    const double exportMs = t.nsecsElapsed() / 1e6;

    std::printf("%d rows x 18 columns (grid rows() = %d)\n", n, g.rows());
    std::printf("  fill with beginUpdate/endUpdate  %8.1f ms\n", fillMs);
    std::printf("  first paint                      %8.1f ms\n", firstPaintMs);
    std::printf("  scroll top to bottom by pages    %8.1f ms for %d pages, %.2f ms a page (full repaint)\n",
                pageMs, pages, pages ? pageMs / pages : 0.0);
    std::printf("  scroll by wheel notches (3 rows) %8.1f ms for %d notches, %.2f ms a notch\n", notchMs,
                notches, notchMs / notches);
    std::printf("  toTabText                        %8.1f ms (%lld characters)\n", exportMs,
                static_cast<long long>(text.size()));
    std::printf("  VmRSS: before %ld kB, with the lines built %ld kB, after the fill %ld kB (+%ld kB for the "
                "rows), after painting and scrolling %ld kB\n",
                rssStart, rssLines, rssFilled, rssFilled - rssLines, rssScrolled);
}

// Same data and setup as run, but each addItem is timed without the batch calls, for comparison
// with the batched fill time.
void runUnbatched(ListGrid& g, int n) {
    const QStringList lines = makeLines(n);
    prepare(g);
    QElapsedTimer t;
    t.start();
    for (const QString& line : lines)
        g.addItem(line);
    std::printf("%d rows x 18 columns without beginUpdate/endUpdate (one insert per row): %.1f ms, rows() = %d\n",
                n, t.nsecsElapsed() / 1e6, g.rows());
}
}

int main(int argc, char** argv) {
    // The platform must be chosen before QApplication is constructed, and an explicit setting from
    // the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("VmRSS at start: %ld kB\n", rssKb());
    ListGrid g;
    // A fixed size keeps the page count and painted area the same from one run to the next.
    g.resize(1200, 700);
    g.show();
    QCoreApplication::processEvents();
    std::printf("VmRSS with an empty grid shown: %ld kB\n", rssKb());

    // Both sizes reuse the one shown grid, and prepare resets it before each fill.
    for (int n : {2000, 20000})
        run(g, n);
    g.clear();
    std::printf("VmRSS after clear: %ld kB\n", rssKb());
    for (int n : {2000, 20000})
        runUnbatched(g, n);
    return 0;
}
