/*
 * Builds the program's icons by painting vector pictures with QPainter into transparent pixmaps,
 * so no image files are needed. The shared pictures are drawing functions on a 32 x 32 design
 * grid; render scales the painter so one drawing serves any pixmap size, and iconOf and nodeIconOf
 * gather several rendered sizes into one QIcon. treeImage and pageImage map integer indexes to
 * those drawings, and an unlisted index gives a null icon. toolIcon paints each toolbar picture
 * directly at 32 by 32, chosen by name.
 */
#include "ProgramImages.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

namespace {

// Every picture is drawn on a 32 x 32 design grid and scaled to the pixmap's size.
using Drawing = std::function<void(QPainter&)>;

// Scaling by size / 32 maps design units to pixels: at size 16 the factor is 0.5, so the design
// point (30, 27) lands at (15, 13.5). The transparent fill keeps everything the drawing leaves
// untouched see-through.
QPixmap render(const Drawing& draw, int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 32.0, size / 32.0);
    draw(p);
    return pm;
}

// Each listed size is rendered separately into the same icon, so QIcon can pick the pixmap nearest
// the size it is asked for instead of scaling one picture.
QIcon iconOf(const Drawing& draw, std::initializer_list<int> sizes)
{
    QIcon icon;
    for (int s : sizes) icon.addPixmap(render(draw, s));
    return icon;
}

// A tree node shows the same picture selected or not, untinted.
QIcon nodeIconOf(const Drawing& draw)
{
    // Each size is rendered once and the same pixmap is registered for both modes.
    QIcon icon;
    for (int s : {16, 32}) {
        const QPixmap pm = render(draw, s);
        icon.addPixmap(pm, QIcon::Normal);
        icon.addPixmap(pm, QIcon::Selected);
    }
    return icon;
}

// Both ends share x = 0, so the colour changes only from top to bottom in design units, starting
// at a and ending at b.
QLinearGradient vertical(qreal top, qreal bottom, const QColor& a, const QColor& b)
{
    QLinearGradient g(0, top, 0, bottom);
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    return g;
}

// The back panel with its tab is drawn first and the lighter front flap over it, so the flap
// overlaps the back; swapping the two calls would hide the flap.
void folder(QPainter& p)
{
    p.setPen(QPen(QColor(176, 128, 24), 1));
    p.setBrush(vertical(7, 27, QColor(240, 200, 90), QColor(214, 160, 40)));
    p.drawPolygon(QPolygonF({QPointF(2, 7), QPointF(12, 7), QPointF(15, 10), QPointF(30, 10), QPointF(30, 27), QPointF(2, 27)}));
    p.setBrush(vertical(14, 27, QColor(255, 230, 140), QColor(244, 196, 72)));
    p.drawPolygon(QPolygonF({QPointF(2, 27), QPointF(5, 14), QPointF(31, 14), QPointF(28, 27)}));
}

// The path cuts the top-right corner from (20, 3) to (26, 9), and the triangle drawn afterwards
// fills that cut as the folded corner.
void document(QPainter& p)
{
    QPainterPath page;
    page.moveTo(7, 3);
    page.lineTo(20, 3);
    page.lineTo(26, 9);
    page.lineTo(26, 29);
    page.lineTo(7, 29);
    page.closeSubpath();
    p.setPen(QPen(QColor(90, 110, 140), 1));
    p.setBrush(vertical(3, 29, Qt::white, QColor(226, 234, 246)));
    p.drawPath(page);
    p.setBrush(QColor(200, 214, 236));
    p.drawPolygon(QPolygonF({QPointF(20, 3), QPointF(20, 9), QPointF(26, 9)}));
    p.setPen(QPen(QColor(70, 120, 200), 1.5));
    // Lines fall at y = 13, 17, 21 and 25; the last one stops at x = 17, so it looks like a short
    // closing line of text.
    for (int y = 13; y <= 25; y += 4) p.drawLine(QPointF(10, y), QPointF(y == 25 ? 17 : 23, y));
}

// cx is the figure's horizontal centre, top its head's top edge, and scale multiplies every
// offset. The body is a Bézier dome closed by a straight base, and the head is drawn after it so
// it covers the shoulders. For user (top 5, scale 1.2) the head's centre is at y = 12.2 and the
// base at y = 30.2.
void person(QPainter& p, qreal cx, qreal top, qreal scale, const QColor& light, const QColor& dark)
{
    p.setPen(QPen(dark.darker(130), 1));
    p.setBrush(vertical(top + 9 * scale, top + 20 * scale, light, dark));
    QPainterPath body;
    body.moveTo(cx - 9 * scale, top + 21 * scale);
    body.cubicTo(cx - 9 * scale, top + 11 * scale, cx + 9 * scale, top + 11 * scale, cx + 9 * scale, top + 21 * scale);
    body.closeSubpath();
    p.drawPath(body);
    p.setBrush(QColor(250, 214, 170));
    p.setPen(QPen(QColor(190, 140, 90), 1));
    p.drawEllipse(QPointF(cx, top + 6 * scale), 5 * scale, 5 * scale);
}

void user(QPainter& p)
{
    person(p, 16, 5, 1.2, QColor(110, 160, 230), QColor(40, 90, 180));
}

// The green figure at the right is drawn first, so the blue front figure overlaps it.
void customers(QPainter& p)
{
    person(p, 21, 4, 1.0, QColor(140, 200, 140), QColor(50, 130, 60));
    person(p, 12, 8, 1.05, QColor(110, 160, 230), QColor(40, 90, 180));
}

void list(QPainter& p)
{
    const QRectF r(3, 5, 26, 22);
    p.setPen(QPen(QColor(80, 110, 160), 1));
    p.setBrush(Qt::white);
    p.drawRect(r);
    p.setBrush(vertical(5, 10, QColor(120, 170, 235), QColor(60, 110, 200)));
    p.drawRect(QRectF(3, 5, 26, 5));
    p.setPen(QPen(QColor(160, 180, 210), 1));
    // Rows fall at y = 14.5, 18.7 and 22.9; the next step, 27.1, fails the y < 27 test, so three
    // row lines are drawn below the header band.
    for (qreal y = 14.5; y < 27; y += 4.2) p.drawLine(QPointF(4, y), QPointF(28, y));
    p.drawLine(QPointF(11, 10), QPointF(11, 27));
}

// A monitor: a grey case, a blue screen inset in it, a neck and a foot, and two light lines as
// text on the screen.
void console(QPainter& p)
{
    p.setPen(QPen(QColor(60, 70, 90), 1));
    p.setBrush(vertical(3, 23, QColor(210, 216, 226), QColor(150, 158, 172)));
    p.drawRoundedRect(QRectF(2, 3, 28, 20), 2, 2);
    p.setBrush(vertical(5, 20, QColor(120, 190, 250), QColor(30, 90, 190)));
    p.drawRect(QRectF(5, 6, 22, 14));
    p.setBrush(QColor(150, 158, 172));
    p.drawRect(QRectF(13, 23, 6, 4));
    p.drawRoundedRect(QRectF(8, 27, 16, 3), 1, 1);
    p.setPen(QPen(QColor(255, 255, 255, 180), 1.2));
    p.drawLine(QPointF(8, 10), QPointF(16, 10));
    p.drawLine(QPointF(8, 14), QPointF(20, 14));
}

void programFace(QPainter& p)
{
    // A ledger on a blue tile with a tick: the program keeps the books of contracts.
    p.setPen(Qt::NoPen);
    p.setBrush(vertical(1, 31, QColor(90, 150, 230), QColor(30, 70, 160)));
    p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(8, 5, 16, 22), 1.5, 1.5);
    p.setBrush(QColor(200, 60, 50));
    // The red strip along the ledger's left edge is its spine; the ruled lines begin right of it
    // at x = 13.
    p.drawRect(QRectF(8, 5, 3, 22));
    p.setPen(QPen(QColor(80, 120, 190), 1.4));
    for (int y = 10; y <= 18; y += 4) p.drawLine(QPointF(13, y), QPointF(22, y));
    p.setPen(QPen(QColor(40, 170, 70), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(14, 22), QPointF(17, 25), QPointF(26, 14)}));
}

} // namespace

// The program icon is rendered at five sizes, from 16 up to 64 pixels.
QIcon ProgramImages::programIcon()
{
    return iconOf(programFace, {16, 24, 32, 48, 64});
}

QIcon ProgramImages::treeImage(int index)
{
    // Indexes not listed here, including negatives, return a null QIcon, so the node shows no
    // picture.
    switch (index) {
    case 1: return nodeIconOf(document);
    case 3: return nodeIconOf(folder);
    case 4: return nodeIconOf(user);
    case 5: return nodeIconOf(list);
    case 9: return nodeIconOf(customers);
    case 10: return nodeIconOf(console);
    default: return {};
    }
}

QIcon ProgramImages::pageImage(int index)
{
    // Page pictures come in 32 and 48 pixels only; any other index yields a null icon.
    switch (index) {
    case 1: return iconOf(folder, {32, 48});
    case 2: return iconOf(user, {32, 48});
    case 5: return iconOf(list, {32, 48});
    default: return {};
    }
}

// Small pictures for the toolbar, drawn at 32 by 32.
QIcon ProgramImages::toolIcon(const QString& name)
{
    // Drawn straight in pixels without the design-grid scaling. An unknown name matches no branch
    // and returns an icon of the blank transparent pixmap.
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(30, 60, 110);
    const QColor paper(250, 250, 245);
    const QColor accent(230, 150, 40);
    p.setPen(QPen(ink, 1.6));
    p.setBrush(paper);

    // Ruled lines start 6 below the top and repeat every 4 while below bottom - 3. For the 3-to-28
    // sheet of Tool6 that gives y = 9, 13, 17 and 21, since 25 fails the test.
    auto sheet = [&](const QRectF& r) {
        p.drawRect(r);
        for (qreal y = r.top() + 6; y < r.bottom() - 3; y += 4) p.drawLine(QPointF(r.left() + 3, y), QPointF(r.right() - 3, y));
    };
    // The head is a circle of radius 5, and the body is the upper half of an 18 x 16 ellipse whose
    // top sits 11 below the head's top (angles in sixteenths of a degree). The brush it sets stays
    // for whatever is drawn next.
    auto person = [&](qreal cx, qreal top, const QColor& c) {
        p.setBrush(c);
        p.drawEllipse(QPointF(cx, top + 5), 5, 5);
        p.drawChord(QRectF(cx - 9, top + 11, 18, 16), 0, 180 * 16);
    };

    if (name == QLatin1String("Tool8")) {            // customers
        person(12, 4, QColor(120, 170, 230));
        person(21, 8, accent);
    } else if (name == QLatin1String("Tool6")) {     // contracts
        sheet(QRectF(7, 3, 18, 25));
        // Only the pen changes here, so the seal is filled with the paper brush set above.
        p.setPen(QPen(QColor(190, 40, 40), 2));
        p.drawEllipse(QPointF(21, 23), 4, 4);
    } else if (name == QLatin1String("Tool39")) {    // mass e-mail
        p.drawRect(QRectF(3, 8, 26, 17));
        p.drawPolyline(QPolygonF({QPointF(3, 8), QPointF(16, 18), QPointF(29, 8)}));
        p.setBrush(accent);
        p.drawEllipse(QPointF(26, 8), 4, 4);
    } else if (name == QLatin1String("Tool14")) {    // contact records
        p.setBrush(QColor(170, 210, 250));
        p.drawRoundedRect(QRectF(3, 4, 19, 13), 4, 4);
        p.setBrush(QColor(255, 220, 150));
        p.drawRoundedRect(QRectF(11, 14, 18, 12), 4, 4);
    } else if (name == QLatin1String("Tool10")) {    // reminders
        p.setBrush(QColor(255, 210, 80));
        QPainterPath bell;
        bell.moveTo(8, 23);
        bell.cubicTo(10, 20, 9, 6, 16, 6);
        bell.cubicTo(23, 6, 22, 20, 24, 23);
        bell.closeSubpath();
        p.drawPath(bell);
        p.drawEllipse(QPointF(16, 26), 2.5, 2.5);
    } else if (name == QLatin1String("Tool23")) {    // contract search
        sheet(QRectF(4, 3, 16, 22));
        p.setBrush(QColor(200, 230, 255, 200));
        p.drawEllipse(QPointF(19, 18), 6, 6);
        p.setPen(QPen(ink, 3));
        p.drawLine(QPointF(23.5, 22.5), QPointF(29, 28));
    } else if (name == QLatin1String("Tool24")) {    // print
        p.setBrush(QColor(200, 200, 210));
        p.drawRect(QRectF(4, 12, 24, 11));
        p.setBrush(paper);
        p.drawRect(QRectF(9, 4, 14, 8));
        p.drawRect(QRectF(9, 19, 14, 9));
    } else if (name == QLatin1String("Tool17")) {    // settlement plan: calendar
        p.drawRect(QRectF(4, 7, 24, 21));
        p.setBrush(QColor(200, 70, 60));
        p.drawRect(QRectF(4, 7, 24, 6));
        p.setBrush(ink);
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 4; ++c) p.drawRect(QRectF(7 + c * 5.5, 16 + r * 5.5, 2.5, 2.5));
    } else if (name == QLatin1String("Tool19")) {    // settlements: coins
        p.setBrush(QColor(250, 200, 60));
        // Coins stack upward from y = 18 through 12 to 6; each later one is painted over the one
        // below, so the top coin shows whole.
        for (int i = 0; i < 3; ++i) p.drawEllipse(QRectF(6, 18 - i * 6, 20, 8));
    } else if (name == QLatin1String("Tool20")) {    // execution: check mark
        sheet(QRectF(5, 3, 18, 25));
        p.setPen(QPen(QColor(40, 150, 60), 3.5));
        p.drawPolyline(QPolygonF({QPointF(12, 18), QPointF(17, 24), QPointF(29, 9)}));
    } else if (name == QLatin1String("Tool37")) {    // changes: pencil
        sheet(QRectF(4, 3, 18, 25));
        p.setBrush(accent);
        p.drawPolygon(QPolygonF({QPointF(14, 26), QPointF(16, 20), QPointF(27, 9), QPointF(31, 13), QPointF(20, 24)}));
    } else if (name == QLatin1String("Tool38")) {    // money totals: bars
        p.drawLine(QPointF(4, 28), QPointF(29, 28));
        const qreal h[] = {10, 18, 13, 22};
        const QColor c[] = {QColor(90, 150, 230), accent, QColor(90, 180, 110), QColor(200, 80, 80)};
        for (int i = 0; i < 4; ++i) {
            p.setBrush(c[i]);
            // Bars stand on the axis at y = 28, so each top is 28 - h; the tallest, h = 22,
            // reaches y = 6.
            p.drawRect(QRectF(6 + i * 6, 28 - h[i], 4.5, h[i]));
        }
    } else if (name == QLatin1String("Tool12")) {    // backup: disk
        p.setBrush(QColor(70, 110, 180));
        p.drawRoundedRect(QRectF(5, 4, 22, 24), 2, 2);
        p.setBrush(paper);
        p.drawRect(QRectF(9, 4, 14, 9));
        p.setBrush(QColor(200, 200, 210));
        p.drawRect(QRectF(9, 18, 14, 10));
    } else if (name == QLatin1String("Tool21")) {    // password: key
        p.setBrush(QColor(240, 200, 70));
        p.drawEllipse(QPointF(10, 12), 6, 6);
        p.setPen(QPen(ink, 3));
        p.drawLine(QPointF(14, 16), QPointF(26, 28));
        p.drawLine(QPointF(22, 24), QPointF(25, 21));
        p.drawLine(QPointF(25, 27), QPointF(28, 24));
    } else if (name == QLatin1String("Tool22")) {    // lock
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(ink, 3));
        // The arc from 0° to 180° is the shackle's upper half, and the two vertical lines carry
        // its ends down into the lock's body.
        p.drawArc(QRectF(10, 4, 12, 14), 0, 180 * 16);
        p.drawLine(QPointF(10, 11), QPointF(10, 15));
        p.drawLine(QPointF(22, 11), QPointF(22, 15));
        p.setPen(QPen(ink, 1.6));
        p.setBrush(QColor(240, 190, 60));
        p.drawRoundedRect(QRectF(6, 14, 20, 15), 2, 2);
    } else if (name == QLatin1String("Tool11")) {    // close: power sign
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(200, 50, 40), 3.2, Qt::SolidLine, Qt::RoundCap));
        // The arc starts at 120° and sweeps 300°, which leaves a 60° gap centred on the top at
        // 90°, where the vertical stroke stands.
        p.drawArc(QRectF(6, 7, 20, 20), 120 * 16, 300 * 16);
        p.drawLine(QPointF(16, 4), QPointF(16, 16));
    }
    // Painting is ended explicitly so the pixmap is finished before the QIcon is built from it.
    p.end();
    return QIcon(pm);
}
