/*
 * Gives a dialog Enter-to-next-field keyboard handling with one filter object, which the dialog
 * owns, installed on every child widget present at install time. Key presses typing ' or | are
 * discarded. Enter or Return clicks a focused button; anywhere else it moves focus to the next
 * tab-focusable, enabled and visible widget, first inserting a line break in a plain-text editor.
 * Widgets created after install are not filtered.
 */
#include "DialogKeys.h"

#include <QAbstractButton>
#include <QDialog>
#include <QKeyEvent>
#include <QPlainTextEdit>

namespace {

class Keys : public QObject {
public:
    explicit Keys(QDialog* dialog) : QObject(dialog), m_dialog(dialog) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress) return false;
        auto* ke = static_cast<QKeyEvent*>(event);
        // Returning true consumes the key press, so the character never reaches the widget.
        if (ke->text() == QLatin1String("'") || ke->text() == QLatin1String("|")) return true;
        if (ke->key() != Qt::Key_Return && ke->key() != Qt::Key_Enter) return false;
        if (auto* b = qobject_cast<QAbstractButton*>(watched)) {
            b->click();
            return true;
        }
        if (auto* memo = qobject_cast<QPlainTextEdit*>(watched)) {
            memo->insertPlainText(QStringLiteral("\n"));
        }
        moveOn();
        return true;
    }

private:
    void moveOn()
    {
        QWidget* current = m_dialog->focusWidget();
        if (!current) return;
        QWidget* next = current->nextInFocusChain();
        // The walk stops when it comes back to the current widget, so with no other candidate the
        // focus stays put.
        while (next != current && ((next->focusPolicy() & Qt::TabFocus) == 0 || !next->isEnabled() || !next->isVisibleTo(m_dialog)))
            next = next->nextInFocusChain();
        next->setFocus(Qt::TabFocusReason);
    }

    QDialog* m_dialog;
};

} // namespace

namespace DialogKeys {

void install(QDialog* dialog)
{
    auto* keys = new Keys(dialog);
    for (QWidget* w : dialog->findChildren<QWidget*>()) w->installEventFilter(keys);
}

}
