#include "PreviewDocument.h"
#include "ListGrid.h"
#include "PaperBands.h"
#include "PaperFont.h"

#include <QFontMetricsF>
#include <QHeaderView>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QTextLayout>

#include <cmath>

namespace {
enum Mark { StrikeOut = 1, Checkable = 2, Checked = 4 };

qint64 key(int row, int col) { return (qint64(row) << 32) | quint32(col); }

// 宋体 and 黑体 exist on Chinese Windows; elsewhere the nearest face of the same kind.
QFont chineseFont(bool hei, double points, bool bold)
{
    QFont f;
    f.setFamilies(hei ? QStringList{QStringLiteral("黑体"), QStringLiteral("SimHei"), QStringLiteral("Noto Sans CJK SC")}
                      : QStringList{QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("Noto Serif CJK SC")});
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

QString cssFont(const QFont& f)
{
    QStringList names;
    for (const QString& n : f.families())
        names << QLatin1Char('\'') + n + QLatin1Char('\'');
    return QStringLiteral("font:%1%2pt %3").arg(f.bold() ? QStringLiteral("bold ") : QString())
        .arg(f.pointSizeF()).arg(names.join(QLatin1Char(',')));
}

QString cssAlign(int align)
{
    if (align & Qt::AlignRight) return QStringLiteral("right");
    if (align & Qt::AlignHCenter) return QStringLiteral("center");
    return QStringLiteral("left");
}
}

QFont PreviewDocument::titleFont() { return chineseFont(true, 14, true); }
QFont PreviewDocument::subtitleFont() { return chineseFont(false, 11, false); }
QFont PreviewDocument::footerFont() { return chineseFont(false, 9, false); }

QString PreviewDocument::pageNumber(int page, int of)
{
    return QStringLiteral("第 ") + QString::number(page) + QStringLiteral(" 页 (共 ") + QString::number(of)
        + QStringLiteral(" 页)");
}

void PreviewDocument::build(const ListGrid* grid, const QString& title1, const QString& title2,
                            const QString& footer)
{
    m_title1 = title1;
    m_title2 = title2;
    m_footer = footer;
    m_cols.clear();
    m_cells.clear();
    m_spans.clear();
    m_marks.clear();
    m_align.clear();
    m_sizes = Sizes();
    m_headRows = 0;
    m_idCols = 0;
    // A face is copied for paper only where it prints something; every page has its number.
    m_paperTitle = title1.isEmpty() ? titleFont() : PaperFont::forPaper(titleFont());
    m_paperSubtitle = title2.isEmpty() ? subtitleFont() : PaperFont::forPaper(subtitleFont());
    m_paperFooter = PaperFont::forPaper(footerFont());
    if (!grid)
        return;

    const int rows = grid->rows(), cols = grid->cols();
    m_headRows = qMin(grid->fixedRows(), rows);
    // Pixels of the screen become points, so the grid's font holds on paper what it holds there.
    const double toPoints = 72.0 / qMax(1, grid->logicalDpiX());
    m_bodyFont = grid->font();
    if (m_bodyFont.pointSizeF() <= 0)
        m_bodyFont.setPointSizeF(m_bodyFont.pixelSize() > 0 ? m_bodyFont.pixelSize() * toPoints : 9);
    m_paperBody = PaperFont::forPaper(m_bodyFont);
    for (int c = 0; c < cols; ++c) {
        if (grid->isColHidden(c) || grid->colPixels(c) <= 0)
            continue;
        m_cols << c;
    }
    m_cells.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        QStringList line;
        line.reserve(cols);
        for (int c = 0; c < cols; ++c) {
            line << grid->textMatrix(r, c);
            const QRect s = grid->cellSpan(r, c);
            if (s.width() > 1 || s.height() > 1)
                m_spans.insert(key(r, c), s);
            const int mark = (grid->cellStrikeOut(r, c) ? StrikeOut : 0)
                | (grid->isCellCheckable(r, c) ? Checkable : 0) | (grid->isCellChecked(r, c) ? Checked : 0);
            if (mark)
                m_marks.insert(key(r, c), mark);
            const int align = int(grid->cellAlignment(r, c) & Qt::AlignHorizontal_Mask);
            if (!(align & Qt::AlignLeft) && align)
                m_align.insert(key(r, c), align);
        }
        m_cells << line;
    }

    // The row's identifying columns: up to its name, else its 序号, else the first column.
    int named = m_cols.indexOf(grid->nameCol());
    for (int k = 0; named < 0 && m_headRows > 0 && k < m_cols.size(); ++k) {
        if (m_cells.at(m_headRows - 1).at(m_cols.at(k)) == QStringLiteral("序号"))
            named = k;
    }
    m_idCols = m_cols.isEmpty() ? 0 : qMax(named, 0) + 1;
}

QRect PreviewDocument::spanOf(int row, int col) const
{
    return m_spans.value(key(row, col), QRect(col, row, 1, 1));
}

void PreviewDocument::forEachCell(int first, int end, int k0, int k1,
                                  const std::function<void(const Cell&)>& fn) const
{
    for (int r = first; r < end; ++r) {
        for (int k = k0; k < k1; ++k) {
            const QRect s = spanOf(r, m_cols.at(k));
            const int top = qMax(s.top(), first);
            if (r != top || (k > k0 && m_cols.at(k - 1) >= s.left()))
                continue;  // drawn with the range's first cell on this band
            int last = k;
            while (last + 1 < k1 && m_cols.at(last + 1) <= s.right())
                ++last;
            fn(Cell{s.top(), s.left(), k, last - k + 1, top, qMin(s.bottom(), end - 1) - top + 1});
        }
    }
}

namespace {
// Lines of a text too long for its column break at words, else anywhere.
QTextOption wrapping(int align)
{
    QTextOption o(Qt::Alignment(align) | Qt::AlignVCenter);
    o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return o;
}

int layoutLines(QTextLayout& layout, double width)
{
    layout.beginLayout();
    double y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return layout.lineCount();
}
}

namespace {
// Widths measured as the sum of advances, in single precision, may differ by this much.
constexpr double Rounding = 0.01;

// Where a line may break: at a blank, and before and after a Chinese character.
bool breaksAround(QChar ch)
{
    const char16_t u = ch.unicode();
    return ch.isSpace() || (u >= 0x2E80 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFF00 && u <= 0xFFEF);
}
}

struct PreviewDocument::Metrics {
    QRectF area;            // the page's paint area in device units, at (0, 0)
    double dpi = 72;
    QList<double> colX;     // left edges of the shown columns, and the right edge of the last
    double margin = 0;
    double titleLine = 0, subtitleLine = 0, headH = 0, footerH = 0, numberH = 0, pad = 0, pen = 0;
    const Sizes* sizes = nullptr;  // the table's own sizes, unshrunk, and its bands
    double scale() const { return sizes->scale; }
    const QList<double>& rowsOf(int band) const { return sizes->rowY.at(band); }
};

const PreviewDocument::Sizes& PreviewDocument::sizes(const QPrinter* printer, const Metrics& m) const
{
    const double dpi = m.dpi;
    const double width = m.area.width(), height = m.area.height();
    if (m_sizes.dpi == dpi && m_sizes.width == width && m_sizes.height == height)
        return m_sizes;
    Sizes s;
    s.dpi = dpi;
    s.width = width;
    s.height = height;
    auto* device = const_cast<QPrinter*>(printer);
    const QFontMetricsF fm(m_paperBody, device);
    const double pt = dpi / 72.0;
    const double margin = 2 * PadPoints * pt + pt;  // and the slack of rounding
    const double box = 8 * pt + 2 * pt;              // a check box and its gap
    // Longer texts wrap: at the smallest type a column takes up to a third of the page.
    const double widest = width / 3 / qMin(1.0, LegiblePoints / m_paperBody.pointSizeF());
    const qsizetype n = m_cols.size();

    // Every column as wide as its longest text; merged ranges are seen to below. Lists have
    // hundreds of thousands of cells: a text is measured as the sum of its characters'
    // advances (shaping only narrows it: the paper face substitutes no glyphs), and only
    // where no character asks for more. The same pass finds the longest run of characters
    // no line may break, which the column may not be narrower than, and how far the ink of
    // the list's characters reaches above and below the baseline: a row on paper needs that
    // and its padding, not the face's line height nor the screen's row.
    QList<double> advance(0x10000, -1);
    double longestRun = 0;
    double inkTop = 0, inkBottom = 0;
    const auto widthOf = [&](const QString& text) {
        double w = 0, run = 0;
        longestRun = 0;
        for (const QChar ch : text) {
            if (ch.isSurrogate()) {
                w = fm.horizontalAdvance(text);
                longestRun = w;
                inkTop = qMin(inkTop, -fm.ascent());
                inkBottom = qMax(inkBottom, fm.descent());
                return w;
            }
            double& a = advance[ch.unicode()];
            if (a < 0) {
                a = fm.horizontalAdvance(ch);
                const QRectF ink = fm.boundingRect(ch);
                if (!ink.isEmpty()) {
                    inkTop = qMin(inkTop, ink.top());
                    inkBottom = qMax(inkBottom, ink.bottom());
                }
            }
            w += a;
            if (breaksAround(ch)) {
                longestRun = qMax(longestRun, qMax(run, a));
                run = 0;
            } else {
                run += a;
            }
        }
        longestRun = qMax(longestRun, run);
        return w;
    };
    const bool merged = !m_spans.isEmpty();
    QList<PaperBands::Column> columns(n);
    QList<double> need(n, 0);
    for (qsizetype k = 0; k < n; ++k) {
        const int c = m_cols.at(k);
        PaperBands::Column& col = columns[k];
        col.cells.fill(0, rows() - m_headRows);
        double most = 0;
        bool inRange = false;
        for (int r = 0; r < rows(); ++r) {
            const QString& text = m_cells.at(r).at(c);
            if (merged && m_spans.contains(key(r, c))) {
                inRange = true;
                continue;
            }
            if (text.isEmpty())
                continue;
            const bool checkable = m_marks.value(key(r, c)) & Checkable;
            const double w = widthOf(text) + (checkable ? box : 0) + margin;
            most = qMax(most, w);
            // A head, a check box's text and an unbroken word stay on one line.
            col.least = qMax(col.least, r < m_headRows || checkable ? w : longestRun + margin);
            if (r >= m_headRows)
                col.cells[r - m_headRows] = float(w);
        }
        need[k] = most;
        s.cols << qMin(need.at(k), widest);
        col.width = s.cols.at(k);
        if (inRange)
            col.least = col.width;  // a merged range is measured over its columns as they are
    }
    for (auto it = m_spans.cbegin(); it != m_spans.cend(); ++it) {
        const QRect& span = it.value();
        const int r = int(it.key() >> 32), c = int(quint32(it.key()));
        if (span.topLeft() != QPoint(c, r) || m_cells.at(r).at(c).isEmpty())
            continue;
        qsizetype last = -1;
        double have = 0;
        for (qsizetype k = 0; k < n; ++k) {
            if (m_cols.at(k) >= span.left() && m_cols.at(k) <= span.right()) {
                have += s.cols.at(k);
                last = k;
            }
        }
        const double text = widthOf(m_cells.at(r).at(c)) + margin;
        if (last >= 0 && text > have) {
            s.cols[last] = qMin(s.cols.at(last) + text - have, widest);
            columns[last].width = columns[last].least = s.cols.at(last);
        }
    }

    // A row of one line: the ink of the list's characters (and of a check box, centred like
    // them) with the padding above and below.
    s.checkBox = qMin(fm.height() - 4 * pt, 8 * pt);
    if (inkBottom <= inkTop) {
        inkTop = -fm.ascent();
        inkBottom = fm.descent();
    }
    for (int mark : m_marks) {
        if (mark & Checkable) {
            inkTop = qMin(inkTop, -s.checkBox / 2);
            inkBottom = qMax(inkBottom, s.checkBox / 2);
            break;
        }
    }
    const double oneLine = inkBottom - inkTop + 2 * PadPoints * pt;
    s.baseline = -(inkTop + inkBottom) / 2;

    // Shrunk to the paper's width, but the text stays legible.
    double total = 0;
    for (double w : s.cols)
        total += w;
    if (total > width)
        s.scale = qMax(qMin(1.0, LegiblePoints / m_paperBody.pointSizeF()), width / total);
    PaperBands::Frame frame;
    frame.room = width / s.scale;
    frame.oneLine = oneLine;
    frame.usable = (height - m.numberH - m.headH) / s.scale - m_headRows * oneLine;
    frame.lineSpacing = fm.lineSpacing();
    frame.lineExtra = pt;
    frame.margin = margin;
    frame.firstRow = m_headRows;
    frame.rows = rows();
    frame.idCols = m_idCols;
    // Lines filled as the layout fills them: words whole where they fit, else broken anywhere.
    frame.lines = [&](int k, int r, double w) {
        const double room = w - margin + Rounding;
        int lines = 1;
        double x = 0, run = 0;
        const auto place = [&](double unit) {
            if (x + unit <= room) {
                x += unit;
            } else if (unit <= room) {
                ++lines;
                x = unit;
            } else {
                const double all = x + unit;
                lines += int(std::ceil(all / room - 1e-9)) - 1;
                x = all - std::floor(all / room) * room;
            }
        };
        for (const QChar ch : m_cells.at(r).at(m_cols.at(k))) {
            double a = fm.averageCharWidth();
            if (!ch.isSurrogate()) {
                double& known = advance[ch.unicode()];
                if (known < 0)
                    known = fm.horizontalAdvance(ch);
                a = known;
            }
            if (!breaksAround(ch)) {
                run += a;
                continue;
            }
            place(run);
            run = 0;
            if (ch.isSpace())
                x += a;  // a blank may hang past the line's end
            else
                place(a);
        }
        place(run);
        return lines;
    };
    // Too wide for one band: a column may wrap its longest texts where that saves paper.
    s.cols = PaperBands::widths(columns, frame);
    columns.clear();

    // A row is one line high, or as many lines as its longest wrapped text needs in the band.
    QList<PaperBands::TallRows> tall(n);
    for (qsizetype k = 0; k < n; ++k) {
        const int c = m_cols.at(k);
        const double room = s.cols.at(k) - margin + Rounding;
        if (need.at(k) <= s.cols.at(k) + Rounding)
            continue;
        for (int r = 0; r < rows(); ++r) {
            const QString& text = m_cells.at(r).at(c);
            if (text.isEmpty() || (merged && m_spans.contains(key(r, c))) || widthOf(text) <= room)
                continue;
            QTextLayout layout(text, m_paperBody, device);
            layout.setTextOption(wrapping(Qt::AlignLeft));
            const int lines = layoutLines(layout, room);
            s.wrapped.insert(key(r, c));
            const double h = lines * fm.lineSpacing() + pt;
            if (h > oneLine)
                tall[k] << qMakePair(r, h);
        }
    }
    const PaperBands::Bands bands = PaperBands::spread(s.cols, tall, frame);
    s.bandStart = bands.start;
    s.idFirst = bands.idFirst;
    s.idEnd = bands.idEnd;
    const int bandCount = qMax(1, int(s.bandStart.size()) - 1);
    for (int b = 0; b < bandCount; ++b) {
        QList<double> h(rows(), oneLine);
        const auto taller = [&](int k0, int k1) {
            for (int k = k0; k < k1 && k < n; ++k)
                for (const auto& [row, height] : tall.at(k))
                    h[row] = qMax(h.at(row), height);
        };
        if (b > 0)
            taller(s.idFirst, s.idEnd);
        taller(s.bandStart.value(b), s.bandStart.value(b + 1));
        QList<double> y;
        y.reserve(rows() + 1);
        y << 0;
        for (double v : h)
            y << y.last() + v;
        s.rowY << y;
    }
    m_sizes = std::move(s);
    return m_sizes;
}

PreviewDocument::Metrics PreviewDocument::metrics(const QPrinter* printer) const
{
    Metrics m;
    auto* device = const_cast<QPrinter*>(printer);
    m.dpi = printer->resolution();
    const QRect paint = printer->pageLayout().paintRectPixels(printer->resolution());
    m.area = QRectF(0, 0, paint.width(), paint.height());
    const double pt = m.dpi / 72.0;
    m.pad = 2 * pt;
    m.pen = 0.5 * pt;
    m.titleLine = QFontMetricsF(m_paperTitle, device).lineSpacing();
    m.subtitleLine = QFontMetricsF(m_paperSubtitle, device).lineSpacing();
    m.headH = 2 * m.titleLine + m.subtitleLine + 6 * pt;
    m.footerH = QFontMetricsF(m_paperFooter, device).lineSpacing() + 4 * pt;
    m.numberH = m.footerH;
    m.margin = 2 * PadPoints * pt;
    const Sizes& s = sizes(printer, m);
    m.sizes = &s;
    m.colX << 0;
    for (double w : s.cols)
        m.colX << m.colX.last() + w;
    return m;
}

double PreviewDocument::tableScale(const QPrinter* printer) const { return metrics(printer).scale(); }

int PreviewDocument::bandCount(const QPrinter* printer) const
{
    return qMax(1, int(metrics(printer).sizes->bandStart.size()) - 1);
}

QList<PreviewDocument::Page> PreviewDocument::paginate(const QPrinter* printer) const
{
    return paginate(metrics(printer));
}

QList<PreviewDocument::Page> PreviewDocument::paginate(const Metrics& m) const
{
    QList<Page> pages;
    const bool table = !m_cols.isEmpty();
    const int end = table ? rows() : m_headRows;
    const int bands = table ? int(m.sizes->bandStart.size()) - 1 : 1;
    const double bottom = m.area.height() - m.numberH;
    // Every band takes the rows as its own cells are tall, so bands need different numbers
    // of pages: each band prints all its rows before the next band starts.
    for (int b = 0; b < bands; ++b) {
        const QList<double>& rowY = m.rowsOf(b);
        const double headRows = m.headH + rowY.at(m_headRows) * m.scale();
        int r = m_headRows;
        do {
            int next = r;
            while (next < end && (next == r || headRows + (rowY.at(next + 1) - rowY.at(r)) * m.scale() <= bottom + 1e-6))
                ++next;
            pages << Page{r, next, false, table, b};
            r = next;
        } while (r < end);
    }
    const Page& last = pages.constLast();
    const QList<double>& rowY = m.rowsOf(last.band);
    const double used = m.headH + (table ? (rowY.at(m_headRows) + rowY.at(last.end) - rowY.at(last.first)) * m.scale() : 0);
    // An empty closing line prints nothing: it must not push a sheet with only the titles.
    const double footerRoom = m_footer.isEmpty() ? 0 : m.footerH;
    if (used + footerRoom <= bottom + 1e-6)
        pages.last().footer = true;
    else
        pages << Page{end, end, true, false};
    return pages;
}

void PreviewDocument::paintPage(QPainter& p, const Metrics& m, const Page& page, int number, int of) const
{
    const double w = m.area.width();
    double y = 0;
    p.setFont(m_paperTitle);
    p.drawText(QRectF(0, y, w, m.titleLine), Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, m_title1);
    y += 2 * m.titleLine;  // the title and an empty line in its font
    p.setFont(m_paperSubtitle);
    p.drawText(QRectF(0, y, w, m.subtitleLine), Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, m_title2);
    y = m.headH;

    if (page.table) {
        QPen line(Qt::black);
        line.setWidthF(m.pen);
        QFont body = m_paperBody;
        const QFontMetricsF fm(body, p.device());  // striking out changes no width
        // Rounding must not cut what was measured whole.
        const double slack = m.dpi / 72.0;
        p.save();
        p.translate(0, y);
        p.scale(m.scale(), m.scale());  // the whole table, text included
        p.setFont(body);
        const QList<double>& rowY = m.rowsOf(page.band);
        const auto drawCells = [&](int first, int end, double top, bool header, int k0, int k1, double x0) {
            forEachCell(first, end, k0, k1, [&](const Cell& c) {
                const QRectF rect(m.colX.at(c.firstShown) - m.colX.at(k0) + x0, top + rowY.at(c.top) - rowY.at(first),
                                  m.colX.at(c.firstShown + c.shownCount) - m.colX.at(c.firstShown),
                                  rowY.at(c.top + c.rowCount) - rowY.at(c.top));
                if (header)
                    p.fillRect(rect, QColor(0xe4, 0xe8, 0xee));
                p.setPen(line);
                p.drawRect(rect);
                const int mark = m_marks.value(key(c.row, c.col));
                QRectF inner = rect.adjusted(m.margin / 2, 0, -m.margin / 2, 0);
                if (mark & Checkable) {
                    const double side = m.sizes->checkBox;
                    const QRectF box(inner.left(), rect.center().y() - side / 2, side, side);
                    p.drawRect(box);
                    if (mark & Checked) {
                        p.drawLine(QPointF(box.left() + side * 0.2, box.top() + side * 0.5),
                                   QPointF(box.left() + side * 0.45, box.bottom() - side * 0.2));
                        p.drawLine(QPointF(box.left() + side * 0.45, box.bottom() - side * 0.2),
                                   QPointF(box.right() - side * 0.15, box.top() + side * 0.2));
                    }
                    inner.setLeft(box.right() + m.pad);
                }
                const QString& text = m_cells.at(c.row).at(c.col);
                if (text.isEmpty() || inner.width() <= 0)
                    return;
                if (body.strikeOut() != bool(mark & StrikeOut)) {
                    body.setStrikeOut(mark & StrikeOut);
                    p.setFont(body);
                }
                const int align = m_align.value(key(c.row, c.col), Qt::AlignLeft);
                if (!m.sizes->wrapped.contains(key(c.row, c.col)) || fm.horizontalAdvance(text) <= inner.width()) {
                    // One line on its baseline: laying out a rectangle for each of a long
                    // list's cells costs more than drawing them.
                    double x = inner.left();
                    if (align & (Qt::AlignRight | Qt::AlignHCenter)) {
                        const double room = inner.width() + slack - fm.horizontalAdvance(text);
                        x += (align & Qt::AlignRight) ? room : room / 2;
                    }
                    p.drawText(QPointF(x, inner.center().y() + m.sizes->baseline), text);
                    return;
                }
                // A text longer than a third of the page goes on in further lines of its row.
                QTextLayout layout(text, body, p.device());
                layout.setTextOption(wrapping(align));
                layoutLines(layout, inner.width());
                const double height = layout.boundingRect().height();
                layout.draw(&p, QPointF(inner.left(), inner.top() + (inner.height() - height) / 2));
            });
        };
        const auto drawRows = [&](int first, int end, double top, bool header) {
            const int k0 = m.sizes->bandStart.at(page.band), k1 = m.sizes->bandStart.at(page.band + 1);
            double x0 = 0;
            if (page.band > 0 && m.sizes->idEnd > 0) {
                drawCells(first, end, top, header, m.sizes->idFirst, m.sizes->idEnd, 0);
                x0 = m.colX.at(m.sizes->idEnd) - m.colX.at(m.sizes->idFirst);
            }
            drawCells(first, end, top, header, k0, k1, x0);
        };
        drawRows(0, m_headRows, 0, true);
        drawRows(page.first, page.end, rowY.at(m_headRows), false);
        p.restore();
        y += (rowY.at(m_headRows) + rowY.at(page.end) - rowY.at(page.first)) * m.scale();
    }
    p.setFont(m_paperFooter);
    if (page.footer && !m_footer.isEmpty())
        p.drawText(QRectF(0, y + 4 * m.dpi / 72.0, w, m.footerH), Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
                   m_footer);
    // Loose sheets go back in order by their numbers.
    p.drawText(QRectF(0, m.area.height() - m.numberH, w, m.numberH), Qt::AlignHCenter | Qt::AlignBottom | Qt::TextSingleLine,
               pageNumber(number, of));
}

bool PreviewDocument::print(QPrinter* printer, const std::function<bool(int, int)>& progress) const
{
    QPainter p;
    if (!p.begin(printer))
        return false;
    const Metrics m = metrics(printer);
    const QList<Page> pages = paginate(m);
    for (int i = 0; i < pages.size(); ++i) {
        if (i > 0)
            printer->newPage();
        p.setClipRect(m.area);
        paintPage(p, m, pages.at(i), i + 1, int(pages.size()));
        if (progress && !progress(i + 1, int(pages.size()))) {
            p.end();
            return false;
        }
    }
    return p.end();
}

QString PreviewDocument::toHtml(const QString& docName) const
{
    QString h;
    h.reserve(64 * (rows() + 1) * qMax<qsizetype>(1, m_cols.size()));
    h += QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>") + docName.toHtmlEscaped()
        + QStringLiteral("</title>\n<style>table{border-collapse:collapse;%1}"
                         "td,th{border:1px solid #000;padding:1px 4px;white-space:nowrap}"
                         "th{background:#e4e8ee;font-weight:normal}</style></head>\n<body>\n")
              .arg(cssFont(m_bodyFont));
    const auto para = [&](const QFont& f, const QString& text) {
        h += QStringLiteral("<p style=\"text-align:center;margin:0;%1\">%2</p>\n")
                 .arg(cssFont(f), text.isEmpty() ? QStringLiteral("&nbsp;") : text.toHtmlEscaped());
    };
    para(titleFont(), m_title1);
    para(titleFont(), QString());
    para(subtitleFont(), m_title2);

    if (!m_cols.isEmpty()) {
        h += QStringLiteral("<table>\n");
        const auto band = [&](int first, int end, const QString& tag) {
            int open = first - 1;
            const auto openRows = [&](int upTo) {
                for (; open < upTo; ++open)
                    h += open >= first ? QStringLiteral("</tr>\n<tr>") : QStringLiteral("<tr>");
            };
            forEachCell(first, end, 0, int(m_cols.size()), [&](const Cell& c) {
                openRows(c.top);
                h += QLatin1Char('<') + tag;
                if (c.shownCount > 1) h += QStringLiteral(" colspan=\"%1\"").arg(c.shownCount);
                if (c.rowCount > 1) h += QStringLiteral(" rowspan=\"%1\"").arg(c.rowCount);
                const int align = m_align.value(key(c.row, c.col), Qt::AlignLeft);
                if (!(align & Qt::AlignLeft)) h += QStringLiteral(" style=\"text-align:%1\"").arg(cssAlign(align));
                h += QLatin1Char('>');
                const int mark = m_marks.value(key(c.row, c.col));
                if (mark & Checkable) h += (mark & Checked) ? QStringLiteral("&#9745; ") : QStringLiteral("&#9744; ");
                const QString text = m_cells.at(c.row).at(c.col).toHtmlEscaped();
                h += (mark & StrikeOut) ? QStringLiteral("<s>") + text + QStringLiteral("</s>") : text;
                h += QStringLiteral("</") + tag + QLatin1Char('>');
            });
            openRows(end - 1);
            if (end > first) h += QStringLiteral("</tr>\n");
        };
        h += QStringLiteral("<thead>\n");
        band(0, m_headRows, QStringLiteral("th"));
        h += QStringLiteral("</thead>\n<tbody>\n");
        band(m_headRows, rows(), QStringLiteral("td"));
        h += QStringLiteral("</tbody>\n</table>\n");
    }
    h += QStringLiteral("<p style=\"text-align:center;margin:4pt 0 0 0;%1\">%2</p>\n")
             .arg(cssFont(footerFont()), m_footer.toHtmlEscaped());
    h += QStringLiteral("</body></html>\n");
    return h;
}
