#include "ScreenFit.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {

// The frame the desktop draws around a window is known only once a window stood on the
// screen (the login window does, before the main window opens): until then the last one
// seen stands for it.
QMargins& lastFrame()
{
    static QMargins m;
    return m;
}

QMargins frameOf(QWidget* window)
{
    const QMargins own = window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
    if (!own.isNull()) return lastFrame() = own;
    return lastFrame();
}

bool fittable(const QWidget* w)
{
    if (!w->isWindow()) return false;
    const Qt::WindowType type = w->windowType();
    if (type != Qt::Window && type != Qt::Dialog) return false;   // menus, tips, pop-ups place themselves
    return !(w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized));
}

int clampedStart(int start, int length, int low, int high)
{
    // Too long to fit: the start edge stays on the screen.
    return length > high - low ? low : qBound(low, start, high - length);
}

// Where a window of client geometry `window`, drawn with `frame` around it, stands once kept
// inside `available`: its centre kept where the room allows, the frame inside the area.
QRect fitted(const QRect& window, const QMargins& frame, const QRect& available)
{
    const QRect outer = window.marginsAdded(frame);
    if (available.contains(outer)) return window;
    const QSize room = available.size().shrunkBy(frame);
    QRect r(QPoint(), window.size().boundedTo(room).expandedTo(QSize(1, 1)));
    r.moveCenter(window.center());
    // The frame goes inside the area, the title bar first.
    r.moveLeft(clampedStart(r.left() - frame.left(), r.width() + frame.left() + frame.right(), available.left(),
                            available.right() + 1) + frame.left());
    r.moveTop(clampedStart(r.top() - frame.top(), r.height() + frame.top() + frame.bottom(), available.top(),
                           available.bottom() + 1) + frame.top());
    return r;
}

void fit(QWidget* window)
{
    if (!window || !fittable(window)) return;
    // A dialog not placed yet opens over its parent, on the parent's screen.
    QWidget* over = !window->testAttribute(Qt::WA_Moved) && window->parentWidget() ? window->parentWidget()->window() : window;
    QScreen* screen = over->screen();
    if (!screen) return;
    const QRect available = screen->availableGeometry();
    const QMargins frame = frameOf(window);
    const QSize room = available.size().shrunkBy(frame);
    // A minimum larger than the area would hold the window past it.
    const QSize minimum = window->minimumSize();
    if (minimum.width() > room.width() || minimum.height() > room.height())
        window->setMinimumSize(minimum.boundedTo(room));
    if (window->width() > room.width() || window->height() > room.height())
        window->resize(window->size().boundedTo(room));
    // A window placed by the program is kept on the screen here. One that is not is placed
    // after this by the desktop, or by the dialog itself over its parent, at its new size.
    if (window->testAttribute(Qt::WA_Moved)) {
        const QRect target = fitted(window->geometry(), frame, available);
        if (target != window->geometry()) window->setGeometry(target);
    }
}

class ShowWatch : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        const QEvent::Type type = e->type();
        if ((type != QEvent::Show && type != QEvent::Move) || !watched->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(watched);
        // A window coming back from the taskbar or the tray is where the user left it.
        if (type == QEvent::Show && !e->spontaneous()) {
            fit(w);
        } else if (type == QEvent::Move && w->isWindow() && w->windowHandle()) {
            // The desktop has framed a window by the time it moves it into place.
            const QMargins m = w->windowHandle()->frameMargins();
            if (!m.isNull()) lastFrame() = m;
        }
        return false;
    }
};

} // namespace

void ScreenFit::install()
{
    static QPointer<ShowWatch> watch;
    if (watch || !qApp) return;
    watch = new ShowWatch(qApp);
    qApp->installEventFilter(watch);
}
