/*
 * Draws a ListGrid's header rows itself, in place of the base class's single row of section
 * labels. Each paint pass walks the header rows and the visible columns. For each cell it asks the
 * model for the merged range holding it and paints that range once, across the pixel extent of its
 * visible columns. The pixel row height set from outside fixes the header's height at fixedRows()
 * times that height. The model's headerCellsChanged signal repaints the viewport, and a tooltip
 * shows a header cell's whole text when it does not fit.
 */
#include "ListGridHeader.h"
#include "Fmt.h"
#include "ListGridModel.h"

#include <QHelpEvent>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QSet>
#include <QToolTip>

namespace {
const QColor kTop(0xfb, 0xfc, 0xfe);
const QColor kBottom(0xe2, 0xe8, 0xf0);
const QColor kLine(0xb4, 0xbd, 0xca);
}

ListGridHeader::ListGridHeader(ListGridModel* model, QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), m_model(model) {
    setSectionsClickable(false);
    setHighlightSections(false);
    setSectionsMovable(false);
    // qOverload picks QWidget's no-argument update(). paintEvent reads every header cell and span
    // from the model on each pass, so this repaint is all a header change needs.
    connect(model, &ListGridModel::headerCellsChanged, viewport(), qOverload<>(&QWidget::update));
}

void ListGridHeader::setRowHeightPx(int px) {
    // A height below 1 is raised to 1. updateGeometry makes the view read sizeHint again, so the
    // header's height follows the new row height.
    m_rowPx = qMax(1, px);
    updateGeometry();
    viewport()->update();
}

QSize ListGridHeader::sizeHint() const {
    // The base class measures the texts of the sections; the height here is fixed by the rows.
    return QSize(length(), m_model->fixedRows() * m_rowPx);
}

// The extent runs from the leftmost left edge to the rightmost right edge. For example, visible
// columns at 0..60 and 60..140 give 0 and 140. If every column of the range is hidden, nothing is
// set and the range is not drawn.
bool ListGridHeader::columnsExtent(int first, int last, int* x0, int* x1) const {
    bool any = false;
    // Stopping at count() cuts a range that reaches past the last section.
    for (int c = first; c <= last && c < count(); ++c) {
        if (isSectionHidden(c) || sectionSize(c) == 0)
            continue;
        const int left = sectionViewportPosition(c), right = left + sectionSize(c);
        *x0 = any ? qMin(*x0, left) : left;
        *x1 = any ? qMax(*x1, right) : right;
        any = true;
    }
    return any;
}

void ListGridHeader::paintCell(QPainter& p, const QRect& rect, const QString& text,
                               Qt::Alignment align) const {
    QLinearGradient g(rect.topLeft(), rect.bottomLeft());
    g.setColorAt(0, kTop);
    g.setColorAt(1, kBottom);
    p.fillRect(rect, g);
    p.setPen(kLine);
    p.drawLine(rect.topRight(), rect.bottomRight());
    p.drawLine(rect.bottomLeft(), rect.bottomRight());
    if (text.isEmpty())
        return;
    // The text keeps TextMargins / 2 pixels on each side and stays above the bottom line. Text too
    // wide for that room is cut with an ellipsis on the right.
    const QRect inner = rect.adjusted(TextMargins / 2, 0, -TextMargins / 2, -1);
    p.setPen(palette().color(QPalette::ButtonText));
    p.drawText(inner, int(align) | Qt::TextSingleLine,
               p.fontMetrics().elidedText(text, Qt::ElideRight, inner.width()));
}

void ListGridHeader::paintEvent(QPaintEvent* e) {
    QPainter p(viewport());
    p.setFont(font());
    const QRect area = viewport()->rect();
    {
        QLinearGradient g(area.topLeft(), area.bottomLeft());
        g.setColorAt(0, kTop);
        g.setColorAt(1, kBottom);
        // Only the damaged rect is filled, but the gradient runs over the whole viewport height,
        // so a partial repaint matches the rest.
        p.fillRect(e->rect(), g);
    }
    const int fixed = m_model->fixedRows();
    if (count() == 0 || fixed == 0)
        return;
    // visualIndexAt gives -1 outside the sections, so the ends fall back to the first and last
    // visual column.
    int firstVisual = visualIndexAt(e->rect().left());
    int lastVisual = visualIndexAt(e->rect().right());
    if (firstVisual < 0)
        firstVisual = 0;
    if (lastVisual < 0)
        lastVisual = count() - 1;

    QSet<quint64> drawn;  // merged ranges are drawn once, from their first cell
    for (int r = 0; r < fixed; ++r) {
        for (int v = firstVisual; v <= lastVisual; ++v) {
            const int c = logicalIndex(v);
            if (isSectionHidden(c))
                continue;
            const QRect span = m_model->spanAt(r, c);
            // The key packs the range's first row into the high 32 bits and its first column into
            // the low 32. Every cell of a merged range yields the same key, so the range is drawn
            // once. This holds even when its first column is scrolled out, because spanAt returns
            // the whole range.
            const quint64 key = (quint64(quint32(span.top())) << 32) | quint32(span.left());
            if (drawn.contains(key))
                continue;
            drawn.insert(key);
            int x0 = 0, x1 = 0;
            if (!columnsExtent(span.left(), span.right(), &x0, &x1))
                continue;
            // With 19 px rows, a range starting at header row 1 and two rows high covers y 19 to
            // 57.
            const QRect rect(x0, span.top() * m_rowPx, x1 - x0, span.height() * m_rowPx);
            paintCell(p, rect, m_model->cell(span.top(), span.left()),
                      m_model->effectiveAlignment(span.top(), span.left()));
        }
    }
}

bool ListGridHeader::cellAt(const QPoint& pos, QRect* rect, QString* text) const {
    const int c = logicalIndexAt(pos.x());
    // The header row comes from y alone: y 40 with 19 px rows is row 2.
    const int r = m_rowPx > 0 ? pos.y() / m_rowPx : -1;
    if (c < 0 || r < 0 || r >= m_model->fixedRows())
        return false;
    const QRect span = m_model->spanAt(r, c);
    int x0 = 0, x1 = 0;
    if (!columnsExtent(span.left(), span.right(), &x0, &x1))
        return false;
    *rect = QRect(x0, span.top() * m_rowPx, x1 - x0, span.height() * m_rowPx);
    *text = m_model->cell(span.top(), span.left());
    return true;
}

bool ListGridHeader::viewportEvent(QEvent* e) {
    if (e->type() != QEvent::ToolTip)
        return QHeaderView::viewportEvent(e);
    // A header cell too narrow for its text shows the whole text as its tooltip.
    const auto* help = static_cast<QHelpEvent*>(e);
    QRect rect;
    QString text;
    // Returning true consumes the tooltip event, so the base class never shows its own.
    if (cellAt(help->pos(), &rect, &text) && fontMetrics().horizontalAdvance(text) > rect.width() - TextMargins)
        QToolTip::showText(help->globalPos(), Fmt::toolTip(text), viewport(), rect);
    else
        QToolTip::hideText();
    return true;
}
