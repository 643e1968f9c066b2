#include "cSysTray.h"

#include <QPainter>
#include <QPixmap>
#include <QStringEncoder>
#include <QSystemTrayIcon>

namespace {
// Mouse messages of the icon, as the shell numbers them.
enum : int {
    MsgMouseMove = 512,
    MsgLButtonDown = 513, MsgLButtonUp = 514, MsgLButtonDblClk = 515,
    MsgRButtonDown = 516, MsgRButtonUp = 517, MsgRButtonDblClk = 518
};

// The control's own face, used until the main window hands over the program's icon.
QIcon defaultFace()
{
    QPixmap pm(16, 16);
    pm.fill(QColor(212, 208, 200));
    QPainter p(&pm);
    p.setPen(Qt::white);
    p.drawLine(0, 0, 15, 0);
    p.drawLine(0, 0, 0, 15);
    p.setPen(QColor(64, 64, 64));
    p.drawLine(15, 0, 15, 15);
    p.drawLine(0, 15, 15, 15);
    return QIcon(pm);
}
}

cSysTray::cSysTray(QObject* parent) : QObject(parent), m_icon(defaultFace()) {}

cSysTray::~cSysTray()
{
    // Leaves no dead icon behind in the notification area.
    if (m_inTray) setInTray(false);
}

bool cSysTray::isAvailable() { return QSystemTrayIcon::isSystemTrayAvailable(); }

void cSysTray::setInTray(bool v)
{
    if (v == m_inTray) return;
    if (v) {
        addIcon();
        m_iconAdded = true;
    } else if (m_iconAdded) {
        deleteIcon();
        m_iconAdded = false;
    }
    m_inTray = v;
}

void cSysTray::setTrayTip(const QString& tip)
{
    if (m_iconAdded && m_tray) m_tray->setToolTip(fitTip(tip));
    m_tip = tip;
}

void cSysTray::setTrayIcon(const QIcon& icon)
{
    if (icon.isNull()) return;
    if (m_iconAdded && m_tray) m_tray->setIcon(icon);
    m_icon = icon;
}

QString cSysTray::fitTip(const QString& tip)
{
    // The shell kept 63 bytes of the system's ANSI text plus the terminating NUL.
    constexpr int MaxBytes = 63;
    QStringEncoder gbk("GBK", QStringConverter::Flag::Stateless);
    int bytes = 0;
    qsizetype i = 0;
    while (i < tip.size()) {
        const qsizetype n =
            (tip.at(i).isHighSurrogate() && i + 1 < tip.size() && tip.at(i + 1).isLowSurrogate()) ? 2 : 1;
        const QStringView ch = QStringView(tip).mid(i, n);
        const int size = gbk.isValid() ? int(QByteArray(gbk.encode(ch)).size()) : (ch.at(0).unicode() < 0x80 ? 1 : 2);
        if (bytes + size > MaxBytes) break;
        bytes += size;
        i += n;
    }
    return tip.left(i);
}

void cSysTray::OnTrayMessage(int message, int id)
{
    switch (message) {
    case MsgMouseMove: emit MouseMove(id); break;
    case MsgLButtonDown: emit MouseDown(1, id); break;
    case MsgLButtonUp: emit MouseUp(1, id); break;
    case MsgLButtonDblClk: emit MouseDblClick(1, id); break;
    case MsgRButtonDown: emit MouseDown(2, id); break;
    case MsgRButtonUp: emit MouseUp(2, id); break;
    case MsgRButtonDblClk: emit MouseDblClick(2, id); break;
    default: break;
    }
}

void cSysTray::addIcon()
{
    // The object is kept between adds: removing the icon from inside one of its own
    // events (the tray menu's exit) must not delete the sender.
    if (!m_tray) {
        m_tray = new QSystemTrayIcon(this);
        connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            // Qt reports whole clicks; they are replayed as the shell's button messages.
            switch (reason) {
            case QSystemTrayIcon::Trigger:
                OnTrayMessage(MsgLButtonDown, IconId);
                OnTrayMessage(MsgLButtonUp, IconId);
                break;
            case QSystemTrayIcon::DoubleClick:
                OnTrayMessage(MsgLButtonDblClk, IconId);
                OnTrayMessage(MsgLButtonUp, IconId);
                break;
            case QSystemTrayIcon::Context:
                OnTrayMessage(MsgRButtonDown, IconId);
                OnTrayMessage(MsgRButtonUp, IconId);
                break;
            default: break;   // the middle button raises nothing
            }
        });
    }
    m_tray->setIcon(m_icon);
    m_tray->setToolTip(fitTip(m_tip));
    // Without a notification area (offscreen, a bare X server) the state is kept but
    // nothing is shown.
    if (isAvailable()) m_tray->show();
}

void cSysTray::deleteIcon()
{
    if (m_tray) m_tray->hide();
}
