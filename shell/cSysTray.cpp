// Placeholder until the tray icon is written; replaced wholesale.
#include "cSysTray.h"
cSysTray::cSysTray(QObject* parent) : QObject(parent) {}
cSysTray::~cSysTray() = default;
bool cSysTray::isAvailable() { return false; }
void cSysTray::setInTray(bool v) { m_inTray = v; }
void cSysTray::setTrayTip(const QString& tip) { m_tip = tip; }
void cSysTray::setTrayIcon(const QIcon& icon) { if (!icon.isNull()) m_icon = icon; }
QString cSysTray::fitTip(const QString& tip) { return tip; }
void cSysTray::OnTrayMessage(int, int) {}
