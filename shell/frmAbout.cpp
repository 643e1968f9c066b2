/*
 * Builds and paints the modal about dialog. The window is a fixed 400×280; its top 150 pixels are
 * a painted gradient banner with a drawn emblem and the program's name. Below it sit a version
 * label, a flat button styled as a link that shows the maker's site address, and an OK button. The
 * constructor only places the child widgets at fixed pixel positions; paintEvent draws everything
 * else on every repaint. Clicking the link passes its own caption to Msg::open, and OK accepts the
 * dialog.
 */
#include "frmAbout.h"
#include "Mod_Main.h"
#include "MsgService.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace {
// Both the painted banner and the widget positions use this height, so the version label and the
// link always sit 22 and 50 pixels below the banner's lower edge.
constexpr int BannerHeight = 150;

// An open ledger with a tick: the program's emblem, drawn rather than loaded.
void drawEmblem(QPainter& p, const QRectF& r)
{
    // save/restore keeps the pen and brush set here from reaching the title text that paintEvent
    // draws afterwards.
    p.save();
    p.setPen(QPen(QColor(255, 255, 255, 230), 2));
    p.setBrush(QColor(255, 255, 255, 40));
    p.drawEllipse(r);

    // The book takes the middle 60% of the circle's width and 46% of its height. For the 84×84
    // rect that paintEvent passes, that is about 50.4 × 38.6 pixels.
    const QRectF book = r.adjusted(r.width() * 0.2, r.height() * 0.27, -r.width() * 0.2, -r.height() * 0.27);
    const qreal mid = book.center().x();
    p.setBrush(QColor(250, 252, 255));
    p.setPen(QPen(QColor(30, 70, 130), 1.5));
    // Each page is one closed path. It starts at the spine, curves out to its outer top corner,
    // runs down the outer edge and curves back to the spine just below the bottom, so the two
    // pages meet along the spine.
    QPainterPath left, right;
    left.moveTo(mid, book.top() + 4);
    left.quadTo(book.left() + book.width() * 0.25, book.top() - 2, book.left(), book.top() + 2);
    left.lineTo(book.left(), book.bottom());
    left.quadTo(book.left() + book.width() * 0.25, book.bottom() - 4, mid, book.bottom() + 2);
    left.closeSubpath();
    right.moveTo(mid, book.top() + 4);
    right.quadTo(book.right() - book.width() * 0.25, book.top() - 2, book.right(), book.top() + 2);
    right.lineTo(book.right(), book.bottom());
    right.quadTo(book.right() - book.width() * 0.25, book.bottom() - 4, mid, book.bottom() + 2);
    right.closeSubpath();
    p.drawPath(left);
    p.drawPath(right);

    p.setPen(QPen(QColor(120, 150, 190), 1));
    // There are four ruled lines, on the left page only, at 29%, 46%, 63% and 80% of the book's
    // height (0.12 + 0.17·i). Each is inset 4 pixels from the page edge and from the spine.
    for (int i = 1; i <= 4; ++i) {
        const qreal y = book.top() + book.height() * (0.12 + 0.17 * i);
        p.drawLine(QPointF(book.left() + 4, y), QPointF(mid - 4, y));
    }
    // The tick has round caps and joins. The brush is cleared before drawing so the open path is
    // stroked only and not filled shut.
    p.setPen(QPen(QColor(30, 150, 80), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath tick;
    tick.moveTo(mid + book.width() * 0.1, book.center().y());
    tick.lineTo(mid + book.width() * 0.2, book.center().y() + book.height() * 0.2);
    tick.lineTo(mid + book.width() * 0.42, book.top() + book.height() * 0.2);
    p.setBrush(Qt::NoBrush);
    p.drawPath(tick);
    p.restore();
}
}

frmAbout::frmAbout(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("关于"));
    setModal(true);
    setFixedSize(400, 280);

    Label2 = new QLabel(QStringLiteral("版本:1.0.0"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(30, BannerHeight + 22, 200, 22);

    // The click handler reads the address back from this caption, so the text shown is exactly
    // what gets opened.
    CurtButton2 = new QPushButton(MakerSite::home(), this);
    CurtButton2->setObjectName(QStringLiteral("CurtButton2"));
    CurtButton2->setFlat(true);
    CurtButton2->setCursor(Qt::PointingHandCursor);
    // The style sheet strips the button's frame and background so that it reads as an underlined
    // hyperlink that turns red on hover.
    CurtButton2->setStyleSheet(QStringLiteral(
        "QPushButton { color: #0000ff; text-decoration: underline; border: none; background: transparent;"
        " text-align: left; padding: 0; }"
        "QPushButton:hover { color: #c00000; }"));
    CurtButton2->setGeometry(30, BannerHeight + 50, 340, 22);

    Command1 = new QPushButton(QStringLiteral("确定"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(290, 236, 80, 28);
    // As the default button, OK is the one pressed by Enter.
    Command1->setDefault(true);

    connect(CurtButton2, &QPushButton::clicked, this, &frmAbout::CurtButton2_Click);
    connect(Command1, &QPushButton::clicked, this, &frmAbout::Command1_Click);
}

void frmAbout::CurtButton2_Click() { Msg::open(CurtButton2->text()); }

void frmAbout::Command1_Click() { accept(); }

void frmAbout::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(244, 247, 252));

    const QRect banner(0, 0, width(), BannerHeight);
    QLinearGradient g(banner.topLeft(), banner.bottomRight());
    g.setColorAt(0, QColor(24, 62, 122));
    g.setColorAt(0.55, QColor(52, 112, 186));
    g.setColorAt(1, QColor(92, 170, 200));
    p.fillRect(banner, g);

    // Soft arcs across the banner.
    p.setPen(QPen(QColor(255, 255, 255, 36), 18));
    p.setBrush(Qt::NoBrush);
    // The rings are centred near or beyond the banner's corners, so only parts of them cross the
    // window as faint arcs.
    p.drawEllipse(QPointF(width() * 0.92, BannerHeight * 1.1), 150, 110);
    p.setPen(QPen(QColor(255, 255, 255, 22), 10));
    p.drawEllipse(QPointF(width() * 0.1, -30), 140, 90);

    // The emblem is 84 pixels square and spans y 33 to 117, centred on the banner's middle at 75.
    drawEmblem(p, QRectF(26, 33, 84, 84));

    QFont f = font();
    f.setPointSizeF(17);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    // The title starts right of the emblem. Its width of width() − 134 leaves a 10 pixel right
    // margin.
    p.drawText(QRect(124, 42, width() - 134, 36), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("TolvarLedgerwise"));
    f.setPointSizeF(10);
    f.setBold(false);
    p.setFont(f);
    p.setPen(QColor(220, 234, 250));
    p.drawText(QRect(126, 80, width() - 134, 24), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("合同管理系统"));

    p.setPen(QColor(180, 194, 214));
    // A separator line sits just above the OK button, which starts at y 236.
    p.drawLine(20, 226, width() - 20, 226);
}
