#pragma once
#include <QFont>
#include <QRect>
#include <QtGlobal>

class QPaintDevice;

// Positions and sizes of the window designs are given in twips, 15 to the pixel.
constexpr int TwipsPerPixel = 15;

inline int twipsToPixels(int twips) { return qRound(double(twips) / TwipsPerPixel); }

// Maps the edges, not the sizes, so rectangles that meet in twips meet in pixels too.
inline QRect twipsToPixels(const QRect& twips)
{
    const int left = twipsToPixels(twips.x()), top = twipsToPixels(twips.y());
    return QRect(left, top, twipsToPixels(twips.x() + twips.width()) - left,
                 twipsToPixels(twips.y() + twips.height()) - top);
}

// Widths and heights that hold text (grid columns and rows, header cells) were sized for a
// 9-point font at 96 dpi, where a digit is 6 pixels wide and a Chinese character 12. They
// are mapped through the font in use on its device, so that a column sized for N characters
// holds N characters of that font: the wider of the digit and the Chinese character ratio
// scales widths, the font's size in pixels against 12 scales heights.
class TwipsScale {
public:
    // device: the widget or printer the font is used on (null: the screen).
    TwipsScale(const QFont& font, QPaintDevice* device);

    int width(int twips) const { return twips <= 0 ? 0 : qMax(1, qRound(twips * m_x / TwipsPerPixel)); }
    int height(int twips) const { return twips <= 0 ? 0 : qMax(1, qRound(twips * m_y / TwipsPerPixel)); }
    int widthTwips(int pixels) const { return qRound(pixels * TwipsPerPixel / m_x); }

private:
    double m_x = 1, m_y = 1;
};
