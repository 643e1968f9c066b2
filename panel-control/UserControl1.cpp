/*
 * Paints a captioned panel whose geometry is held in twips and turned into pixels only to place
 * the label and to draw. setTwipsSize and outside resizes both end in layoutParts, which derives
 * the four part rectangles and moves the label. paintEvent draws from those rectangles and from
 * the face built once in the constructor. writeProperties and readProperties save and restore the
 * font and the caption.
 */
#include "UserControl1.h"
#include "Colours.h"
#include "Twips.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>

namespace {

const QString DefaultCaption = QStringLiteral("title");
constexpr int BarHeight = 465;
constexpr int LabelLeft = 120, LabelTop = 140, LabelHeight = 300;
constexpr int NewWidth = 4800, NewHeight = 3600;

// A vertical blend that is scaled into Image1 when painted. Row y is top + (bottom − top) · y /
// 24, so row 0 has the top colour, row 24 the bottom one, and row 12 has red 174 − 7 = 167.
QImage titleFace()
{
    // 4 x 25 pixels, 24-bit, top row to bottom row.
    const QColor top(174, 223, 244), bottom(160, 193, 234);
    QImage img(4, 25, QImage::Format_RGB888);
    const int last = img.height() - 1;
    for (int y = 0; y <= last; ++y) {
        auto mix = [&](int a, int b) { return qRound(a + (b - a) * double(y) / last); };
        const QColor c(mix(top.red(), bottom.red()), mix(top.green(), bottom.green()),
                       mix(top.blue(), bottom.blue()));
        for (int x = 0; x < img.width(); ++x)
            img.setPixelColor(x, y, c);
    }
    return img;
}

// Keys match ignoring case, so a saved "font" is read as "Font". An absent key gives an invalid
// QVariant.
QVariant lookup(const QVariantMap& bag, const QString& key)
{
    for (auto it = bag.cbegin(); it != bag.cend(); ++it)
        if (it.key().compare(key, Qt::CaseInsensitive) == 0)
            return it.value();
    return {};
}

// The rectangle loses a pixel on the right and bottom so the outline lies inside it; an empty
// rectangle draws nothing.
void drawOutline(QPainter& p, const QRect& r)
{
    if (r.width() > 0 && r.height() > 0)
        p.drawRect(r.adjusted(0, 0, -1, -1));
}

} // namespace

UserControl1::UserControl1(QWidget* parent)
    : QWidget(parent), m_label1(LabelLeft, LabelTop, NewWidth - 88, LabelHeight), m_face(titleFace())
{
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("Label1"));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_label->setText(DefaultCaption);

    QFont designed(QStringLiteral("宋体"));
    designed.setPointSizeF(10.5);
    designed.setBold(true);
    setCaptionFont(designed);

    setTwipsSize(NewWidth, NewHeight);
}

void UserControl1::setCaptionFont(const QFont& font)
{
    m_font = font;
    // Mark every attribute as set, so the label shows exactly this font and not the parent's.
    QFont exact = font;
    exact.setResolveMask(QFont::AllPropertiesResolved);
    m_label->setFont(exact);
    emit captionFontChanged();
}

QString UserControl1::caption() const
{
    return m_label->text();
}

void UserControl1::setCaption(const QString& text)
{
    m_label->setText(text);
    emit captionChanged();
}

QFont UserControl1::ambientFont() const
{
    return parentWidget() ? parentWidget()->font() : QApplication::font();
}

QVariantMap UserControl1::writeProperties() const
{
    QVariantMap bag;
    if (m_font != ambientFont())
        bag.insert(QStringLiteral("Font"), m_font);
    if (caption() != DefaultCaption)
        bag.insert(QStringLiteral("Caption"), caption());
    return bag;
}

void UserControl1::readProperties(const QVariantMap& bag)
{
    const QVariant font = lookup(bag, QStringLiteral("Font"));
    // An absent key resets the value to its default rather than keeping the current one, since
    // writeProperties leaves defaults out.
    setCaptionFont(font.isValid() ? font.value<QFont>() : ambientFont());
    const QVariant text = lookup(bag, QStringLiteral("Caption"));
    setCaption(text.isValid() ? text.toString() : DefaultCaption);
}

void UserControl1::setTwipsSize(int width, int height)
{
    if (width < 0 || height < 0)
        return;
    m_twips = QSize(width, height);
    resize(twipsToPixels(QRect(QPoint(), m_twips)).size());
    layoutParts();
}

QRect UserControl1::partTwips(const QString& part) const
{
    if (part == QLatin1String("Shape1"))
        return m_shape1;
    if (part == QLatin1String("Image1"))
        return m_image1;
    if (part == QLatin1String("Label1"))
        return m_label1;
    if (part == QLatin1String("Shape2"))
        return m_shape2;
    return {};
}

void UserControl1::layoutParts()
{
    // A step that would give a negative size is skipped; the part keeps its last place.
    const int w = m_twips.width(), h = m_twips.height();
    // With the initial 4800 × 3600 twips, Shape1 is (0, 0, 4800, 465) and Image1 is (1, 1, 4798,
    // 463). Shape2 is (0, 457, 4800, 3135), overlapping the bar by 8, and Label1 becomes 4712
    // wide.
    m_shape1 = QRect(0, 0, w, BarHeight);
    if (m_shape1.width() - 2 >= 0)
        m_image1 = QRect(1, 1, m_shape1.width() - 2, BarHeight - 2);
    if (h - m_shape1.height() >= 0)
        m_shape2 = QRect(0, m_shape1.height() - 8, w, h - m_shape1.height());
    if (w - 88 >= 0)
        m_label1.setWidth(w - 88);
    m_label->setGeometry(twipsToPixels(m_label1));
    update();
}

// A twips size that is no whole number of pixels matches the resize it causes itself, so it
// survives that resize; only a resize from elsewhere replaces the twips.
void UserControl1::resizeEvent(QResizeEvent* event)
{
    // A resize in pixels from outside that does not match the twips we hold redefines them.
    if (event->size() != twipsToPixels(QRect(QPoint(), m_twips)).size())
        m_twips = event->size() * TwipsPerPixel;
    layoutParts();
}

void UserControl1::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Colours::Window);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Smooth scaling stretches the 4 × 25 face over the whole bar.
    p.drawImage(twipsToPixels(m_image1), m_face);
    p.setPen(QPen(palette().color(QPalette::Highlight), 0));
    p.setBrush(Qt::NoBrush);
    drawOutline(p, twipsToPixels(m_shape1));
    drawOutline(p, twipsToPixels(m_shape2));
}
