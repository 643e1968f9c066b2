#pragma once
#include <QRect>
#include <QtGlobal>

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
