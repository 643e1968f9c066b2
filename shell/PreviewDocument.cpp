#include "PreviewDocument.h"
#include "ListGrid.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>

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

void PreviewDocument::build(const ListGrid* grid, const QString& title1, const QString& title2,
                            const QString& footer)
{
    m_title1 = title1;
    m_title2 = title2;
    m_footer = footer;
    m_cols.clear();
    m_widths.clear();
    m_cells.clear();
    m_spans.clear();
    m_marks.clear();
    m_align.clear();
    m_headRows = 0;
    if (!grid)
        return;

    const int rows = grid->rows(), cols = grid->cols();
    m_headRows = qMin(grid->fixedRows(), rows);
    m_rowTwips = grid->rowHeightTwips();
    m_bodyFont = grid->font();
    if (m_bodyFont.pointSizeF() <= 0)
        m_bodyFont.setPointSizeF(9);
    for (int c = 0; c < cols; ++c) {
        if (grid->isColHidden(c) || grid->colWidth(c) <= 0)
            continue;
        m_cols << c;
        m_widths << grid->colWidth(c);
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
}

QRect PreviewDocument::spanOf(int row, int col) const
{
    return m_spans.value(key(row, col), QRect(col, row, 1, 1));
}

void PreviewDocument::forEachCell(int first, int end, const std::function<void(const Cell&)>& fn) const
{
    const int n = int(m_cols.size());
    for (int r = first; r < end; ++r) {
        for (int k = 0; k < n; ++k) {
            const QRect s = spanOf(r, m_cols.at(k));
            const int top = qMax(s.top(), first);
            if (r != top || (k > 0 && m_cols.at(k - 1) >= s.left()))
                continue;  // drawn with the range's first cell on this band
            int last = k;
            while (last + 1 < n && m_cols.at(last + 1) <= s.right())
                ++last;
            fn(Cell{s.top(), s.left(), k, last - k + 1, top, qMin(s.bottom(), end - 1) - top + 1});
        }
    }
}

struct PreviewDocument::Metrics {
    QRectF area;            // the page's paint area in device units, at (0, 0)
    double dpi = 72;
    QList<double> colX;     // left edges of the shown columns, and the right edge
    double rowH = 0;
    double titleLine = 0, subtitleLine = 0, headH = 0, footerH = 0, pad = 0, pen = 0;
    int perPage = 1;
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
    m.titleLine = QFontMetricsF(titleFont(), device).lineSpacing();
    m.subtitleLine = QFontMetricsF(subtitleFont(), device).lineSpacing();
    m.headH = 2 * m.titleLine + m.subtitleLine + 6 * pt;
    m.footerH = QFontMetricsF(footerFont(), device).lineSpacing() + 4 * pt;

    double total = 0;
    for (int w : m_widths)
        total += w;
    double scale = m.dpi / 1440.0;
    if (total * scale > m.area.width())
        scale = m.area.width() / total;  // wider than the paper: the whole table shrinks to fit
    double x = 0;
    for (int w : m_widths) {
        m.colX << x;
        x += w * scale;
    }
    m.colX << x;

    m.rowH = qMax(m_rowTwips * m.dpi / 1440.0, QFontMetricsF(m_bodyFont, device).height() + 2 * m.pad);
    const double room = m.area.height() - m.headH - m_headRows * m.rowH;
    m.perPage = qMax(1, int(std::floor(room / m.rowH)));
    return m;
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
    int r = m_headRows;
    do {
        const int n = qMax(0, qMin(m.perPage, end - r));
        pages << Page{r, r + n, false, table};
        r += n;
    } while (r < end);
    const Page& last = pages.constLast();
    const double used = m.headH + (table ? (m_headRows + last.end - last.first) * m.rowH : 0);
    // An empty closing line prints nothing: it must not push a sheet with only the titles.
    const double footerRoom = m_footer.isEmpty() ? 0 : m.footerH;
    if (used + footerRoom <= m.area.height())
        pages.last().footer = true;
    else
        pages << Page{end, end, true, false};
    return pages;
}

void PreviewDocument::paintPage(QPainter& p, const Metrics& m, const Page& page) const
{
    const double w = m.area.width();
    double y = 0;
    p.setFont(titleFont());
    p.drawText(QRectF(0, y, w, m.titleLine), Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, m_title1);
    y += 2 * m.titleLine;  // the title and an empty line in its font
    p.setFont(subtitleFont());
    p.drawText(QRectF(0, y, w, m.subtitleLine), Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, m_title2);
    y = m.headH;

    if (page.table) {
        QPen line(Qt::black);
        line.setWidthF(m.pen);
        QFont body = m_bodyFont;
        const QFontMetricsF fm(body, p.device());  // striking out changes no width
        p.setFont(body);
        const auto drawBand = [&](int first, int end, double top, bool header) {
            forEachCell(first, end, [&](const Cell& c) {
                const QRectF rect(m.colX.at(c.firstShown), top + (c.top - first) * m.rowH,
                                  m.colX.at(c.firstShown + c.shownCount) - m.colX.at(c.firstShown),
                                  c.rowCount * m.rowH);
                if (header)
                    p.fillRect(rect, QColor(0xe4, 0xe8, 0xee));
                p.setPen(line);
                p.drawRect(rect);
                const int mark = m_marks.value(key(c.row, c.col));
                QRectF inner = rect.adjusted(m.pad, 0, -m.pad, 0);
                if (mark & Checkable) {
                    const double side = qMin(m.rowH - 2 * m.pad, 8 * m.dpi / 72.0);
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
                p.drawText(inner, align | Qt::AlignVCenter | Qt::TextSingleLine,
                           fm.elidedText(text, Qt::ElideRight, inner.width()));
            });
        };
        drawBand(0, m_headRows, y, true);
        y += m_headRows * m.rowH;
        drawBand(page.first, page.end, y, false);
        y += (page.end - page.first) * m.rowH;
    }
    if (page.footer && !m_footer.isEmpty()) {
        p.setFont(footerFont());
        p.drawText(QRectF(0, y + 4 * m.dpi / 72.0, w, m.footerH), Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
                   m_footer);
    }
}

bool PreviewDocument::print(QPrinter* printer) const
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
        paintPage(p, m, pages.at(i));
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
            forEachCell(first, end, [&](const Cell& c) {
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
