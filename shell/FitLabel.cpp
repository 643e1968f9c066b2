/*
 * Chooses the font and the line breaks for a label's text in shown(), which paintEvent then draws.
 * First the text is kept on one line in ever smaller sizes down to ReadablePoints. If it still
 * does not fit, wrapping at blanks starts again from the full size and shrinks down to
 * FloorPoints. room() caps the width at the parent's right edge.
 */
#include "FitLabel.h"

#include <QPainter>

namespace {
// Points taken off on each try: from 10 pt down to 8 that is eight tries.
constexpr qreal Step = 0.25;
}

FitLabel::FitLabel(QWidget* parent) : QLabel(parent) {}

int FitLabel::room() const
{
    int right = width();
    // Room up to the parent's right edge: a parent 400 wide and a label at x 300, 200 wide, leave
    // 100.
    if (const QWidget* p = parentWidget()) right = qMin(right, p->width() - x());
    return qMax(0, right - 2 * margin() - contentsMargins().left() - contentsMargins().right());
}

QRect FitLabel::textRect() const
{
    QRect r = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    r.setWidth(room());
    return r;
}

QStringList FitLabel::linesOf(const QFontMetricsF& fm) const
{
    // Filled word by word; a line breaks only at a blank, so an amount stays with its name.
    QStringList lines;
    for (const QString& word : text().split(QLatin1Char(' '))) {
        if (!lines.isEmpty() && fm.horizontalAdvance(lines.last() + QLatin1Char(' ') + word) <= room())
            lines.last() += QLatin1Char(' ') + word;
        else
            lines << word;
    }
    return lines;
}

FitLabel::Shown FitLabel::shown() const
{
    QFont f = font();
    if (f.pointSizeF() <= 0) return {f, {text()}};   // a font set in pixels keeps its size
    const QString t = text();
    while (QFontMetricsF(f).horizontalAdvance(t) > room() && f.pointSizeF() - Step >= ReadablePoints)
        f.setPointSizeF(f.pointSizeF() - Step);
    if (QFontMetricsF(f).horizontalAdvance(t) <= room()) return {f, {t}};
    // Wrapping starts again from the full size, so wrapped text is as large as the height allows.
    f = font();
    for (;;) {
        const QFontMetricsF fm(f);
        const QStringList lines = linesOf(fm);
        bool fits = lines.size() * fm.lineSpacing() <= textRect().height();
        for (const QString& line : lines) fits = fits && fm.horizontalAdvance(line) <= room();
        // At FloorPoints the lines are returned as they are, whether or not they fit.
        if (fits || f.pointSizeF() - Step < FloorPoints) return {f, lines};
        f.setPointSizeF(f.pointSizeF() - Step);
    }
}

void FitLabel::paintEvent(QPaintEvent* e)
{
    const Shown s = shown();
    // Unchanged font on one line: QLabel paints it itself.
    if (s.font == font() && s.lines.size() == 1) {
        QLabel::paintEvent(e);
        return;
    }
    QPainter p(this);
    p.setFont(s.font);
    p.setPen(palette().color(foregroundRole()));
    p.drawText(textRect(), int(alignment()), s.lines.join(QLatin1Char('\n')));
}
