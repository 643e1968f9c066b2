#pragma once
#include <QIcon>
#include <QObject>
#include <QString>

class QSystemTrayIcon;

// The program's icon in the notification area. Setting InTray shows and removes it; the
// icon's mouse activity comes out as the four events (Button 1 left, 2 right; Id always 0).
class cSysTray : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool InTray READ InTray WRITE setInTray)
    Q_PROPERTY(QString TrayTip READ TrayTip WRITE setTrayTip)
    Q_PROPERTY(QIcon TrayIcon READ TrayIcon WRITE setTrayIcon)
public:
    explicit cSysTray(QObject* parent = nullptr);
    ~cSysTray() override;

    // False where the desktop has no notification area (then the main window must stay reachable).
    static bool isAvailable();

    bool InTray() const { return m_inTray; }
    void setInTray(bool v);
    QString TrayTip() const { return m_tip; }
    void setTrayTip(const QString& tip);
    QIcon TrayIcon() const { return m_icon; }
    // A null icon is ignored.
    void setTrayIcon(const QIcon& icon);
    // True while the icon is in the notification area.
    bool iconAdded() const { return m_iconAdded; }
    // The tip as the notification area gets it: at most 63 bytes of GBK text, never half a character.
    static QString fitTip(const QString& tip);

    // Turns a mouse message of the icon (512..518) into the events; anything else is ignored.
    void OnTrayMessage(int message, int id);

signals:
    void MouseMove(int id);
    void MouseDown(int button, int id);
    void MouseUp(int button, int id);
    void MouseDblClick(int button, int id);

private:
    static constexpr int IconId = 0;   // the one icon of the control
    void addIcon();
    void deleteIcon();

    bool m_inTray = false;
    bool m_iconAdded = false;
    QString m_tip = QStringLiteral("VB 5 - SysTray Control.");
    QIcon m_icon;
    QSystemTrayIcon* m_tray = nullptr;
};
