/*
 * Measures the font on its device to set TwipsScale's width and height factors against design
 * sizes of 6, 12 and 12 pixels.
 */
#include "Twips.h"

#include <QFontMetricsF>
#include <QPaintDevice>

namespace {
constexpr double DesignDigit = 6, DesignHan = 12, DesignEm = 12;
}

TwipsScale::TwipsScale(const QFont& font, QPaintDevice* device)
{
    const QFontMetricsF fm = device ? QFontMetricsF(font, device) : QFontMetricsF(font);
    const double digit = fm.horizontalAdvance(QLatin1Char('0'));
    const double han = fm.horizontalAdvance(QChar(0x4E2D));  // 中
    const double x = qMax(digit / DesignDigit, han / DesignHan);
    if (x > 0)
        m_x = x;
    const double dpi = device ? device->logicalDpiY() : 96;
    // A 12-point font at 96 dpi gives em 16, so heights grow by 16/12.
    const double em = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * dpi / 72;
    if (em > 0)
        m_y = em / DesignEm;
}
