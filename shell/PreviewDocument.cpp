#include "PreviewDocument.h"
#include "ListGrid.h"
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
    m_rowPoints = grid->verticalHeader()->defaultSectionSize() * 72.0 / qMax(1, grid->logicalDpiY());
    m_marginPoints = grid->cellMarginPixels() * toPoints;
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

const PreviewDocument::Sizes& PreviewDocument::sizes(const QPrinter* printer) const
{
    const double dpi = printer->resolution();
    const double width = printer->pageLayout().paintRectPixels(printer->resolution()).width();
    if (m_sizes.dpi == dpi && m_sizes.width == width)
        return m_sizes;
    Sizes s;
    s.dpi = dpi;
    s.width = width;
    auto* device = const_cast<QPrinter*>(printer);
    const QFontMetricsF fm(m_paperBody, device);
    const double pt = dpi / 72.0;
    const double margin = m_marginPoints * pt + pt;  // and the slack of rounding
    const double box = 8 * pt + 2 * pt;              // a check box and its gap
    // Longer texts wrap: at the smallest type a column takes up to a third of the page.
    const double widest = width / 3 / qMin(1.0, LegiblePoints / m_paperBody.pointSizeF());
    const double oneLine = qMax(m_rowPoints * pt, fm.height() + pt);
    const qsizetype n = m_cols.size();

    // Every column as wide as its longest text; merged ranges are seen to below. Lists have
    // hundreds of thousands of cells: a text is measured as the sum of its characters'
    // advances (shaping only narrows it: the paper face substitutes no glyphs), and only
    // where no character asks for more.
    QList<double> advance(0x10000, -1);
    const auto widthOf = [&](const QString& text) {
        double w = 0;
        for (const QChar ch : text) {
            if (ch.isSurrogate())
                return fm.horizontalAdvance(text);
            double& a = advance[ch.unicode()];
            if (a < 0)
                a = fm.horizontalAdvance(ch);
            w += a;
        }
        return w;
    };
    QList<double> need(n, 0);
    for (qsizetype k = 0; k < n; ++k) {
        const int c = m_cols.at(k);
        double most = 0;
        for (int r = 0; r < rows(); ++r) {
            const QString& text = m_cells.at(r).at(c);
            if (text.isEmpty() || (!m_spans.isEmpty() && m_spans.contains(key(r, c))))
                continue;
            most = qMax(most, widthOf(text) + ((m_marks.value(key(r, c)) & Checkable) ? box : 0));
        }
        need[k] = most + margin;
        s.cols << qMin(need.at(k), widest);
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
        if (last >= 0 && text > have)
            s.cols[last] = qMin(s.cols.at(last) + text - have, widest);
    }

    // Rows are one line high, or as many lines as their longest wrapped text needs.
    s.rows.fill(oneLine, rows());
    for (qsizetype k = 0; k < n; ++k) {
        if (need.at(k) <= s.cols.at(k))
            continue;
        const int c = m_cols.at(k);
        const double room = s.cols.at(k) - margin;
        for (int r = 0; r < rows(); ++r) {
            const QString& text = m_cells.at(r).at(c);
            if (text.isEmpty() || (!m_spans.isEmpty() && m_spans.contains(key(r, c))) || widthOf(text) <= room)
                continue;
            QTextLayout layout(text, m_paperBody, device);
            layout.setTextOption(wrapping(Qt::AlignLeft));
            const int lines = layoutLines(layout, room);
            s.wrapped.insert(key(r, c));
            s.rows[r] = qMax(s.rows.at(r), lines * fm.lineSpacing() + pt);
        }
    }
    m_sizes = std::move(s);
    return m_sizes;
}

struct PreviewDocument::Metrics {
    QRectF area;            // the page's paint area in device units, at (0, 0)
    double dpi = 72;
    double scale = 1;       // the table's shrink factor; its own sizes are unshrunk below
    QList<double> colX;     // left edges of the shown columns, and the right edge of the last
    QList<int> bandStart;   // first shown column of every band, and the end
    int idFirst = 0, idEnd = 0;  // shown columns every band after the first repeats at its left
    QList<double> rowY;     // top edges of the rows, and the bottom edge of the last
    double margin = 0;
    double titleLine = 0, subtitleLine = 0, headH = 0, footerH = 0, numberH = 0, pad = 0, pen = 0;
    const Sizes* sizes = nullptr;
};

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
    m.margin = m_marginPoints * pt;
    const Sizes& s = sizes(printer);
    m.sizes = &s;

    double total = 0;
    for (double w : s.cols)
        total += w;
    if (total > m.area.width()) {
        // Shrink to the paper's width, but keep the text legible.
        const double smallest = qMin(1.0, LegiblePoints / m_paperBody.pointSizeF());
        m.scale = qMax(smallest, m.area.width() / total);
    }
    const double room = m.area.width() / m.scale;
    m.colX << 0;
    for (double w : s.cols)
        m.colX << m.colX.last() + w;
    // They go to every band; where they would leave too little room, the name column alone.
    m.idEnd = m_idCols;
    if (m.idEnd > 0 && m.colX.at(m.idEnd) > room * 2 / 3)
        m.idFirst = m.idEnd - 1;
    const double repeated = m.colX.value(m.idEnd) - m.colX.value(m.idFirst);
    m.bandStart << 0;
    double used = 0;
    for (qsizetype k = 0; k < s.cols.size(); ++k) {
        const double w = s.cols.at(k);
        const double limit = m.bandStart.size() == 1 ? room : room - repeated;
        if (k > m.bandStart.last() && used + w > limit + 0.01) {
            m.bandStart << int(k);  // what does not fit goes on to the next band
            used = 0;
        }
        used += w;
    }
    m.bandStart << int(s.cols.size());

    m.rowY.reserve(s.rows.size() + 1);
    m.rowY << 0;
    for (double h : s.rows)
        m.rowY << m.rowY.last() + h;
    return m;
}

double PreviewDocument::tableScale(const QPrinter* printer) const { return metrics(printer).scale; }

int PreviewDocument::bandCount(const QPrinter* printer) const
{
    return qMax(1, int(metrics(printer).bandStart.size()) - 1);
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
    const int bands = table ? int(m.bandStart.size()) - 1 : 1;
    const double bottom = m.area.height() - m.numberH;
    const double headRows = m.headH + m.rowY.at(m_headRows) * m.scale;
    int r = m_headRows;
    do {
        int next = r;
        while (next < end && (next == r || headRows + (m.rowY.at(next + 1) - m.rowY.at(r)) * m.scale <= bottom + 1e-6))
            ++next;
        for (int b = 0; b < bands; ++b)
            pages << Page{r, next, false, table, b};
        r = next;
    } while (r < end);
    const Page& last = pages.constLast();
    const double used = m.headH + (table ? (m.rowY.at(m_headRows) + m.rowY.at(last.end) - m.rowY.at(last.first)) * m.scale : 0);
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
        p.scale(m.scale, m.scale);  // the whole table, text included
        p.setFont(body);
        const auto drawCells = [&](int first, int end, double top, bool header, int k0, int k1, double x0) {
            forEachCell(first, end, k0, k1, [&](const Cell& c) {
                const QRectF rect(m.colX.at(c.firstShown) - m.colX.at(k0) + x0, top + m.rowY.at(c.top) - m.rowY.at(first),
                                  m.colX.at(c.firstShown + c.shownCount) - m.colX.at(c.firstShown),
                                  m.rowY.at(c.top + c.rowCount) - m.rowY.at(c.top));
                if (header)
                    p.fillRect(rect, QColor(0xe4, 0xe8, 0xee));
                p.setPen(line);
                p.drawRect(rect);
                const int mark = m_marks.value(key(c.row, c.col));
                QRectF inner = rect.adjusted(m.margin / 2, 0, -m.margin / 2, 0);
                if (mark & Checkable) {
                    const double side = qMin(fm.height() - 2 * m.pad, 8 * m.dpi / 72.0);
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
                    p.drawText(QPointF(x, inner.center().y() + (fm.ascent() - fm.descent()) / 2), text);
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
            const int k0 = m.bandStart.at(page.band), k1 = m.bandStart.at(page.band + 1);
            double x0 = 0;
            if (page.band > 0 && m.idEnd > 0) {
                drawCells(first, end, top, header, m.idFirst, m.idEnd, 0);
                x0 = m.colX.at(m.idEnd) - m.colX.at(m.idFirst);
            }
            drawCells(first, end, top, header, k0, k1, x0);
        };
        drawRows(0, m_headRows, 0, true);
        drawRows(page.first, page.end, m.rowY.at(m_headRows), false);
        p.restore();
        y += (m.rowY.at(m_headRows) + m.rowY.at(page.end) - m.rowY.at(page.first)) * m.scale;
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
