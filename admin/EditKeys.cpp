/*
 * Two key filters for dialogs, acting on key presses only and passing every other event on.
 * install shares one FormKeys, owned by the dialog, among all child widgets the dialog has at the
 * call. lettersAndDigits gives a single line edit its own AlnumKeys, owned by the box.
 */
#include "EditKeys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

class FormKeys : public QObject {
public:
    explicit FormKeys(QDialog* dialog) : QObject(dialog), m_dialog(dialog) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress) return false;
        auto* ke = static_cast<QKeyEvent*>(event);
        // Returning true consumes the press, so neither character reaches the control; the match
        // is on the typed text, not the key code.
        if (ke->text() == QLatin1String("'") || ke->text() == QLatin1String("|")) return true;
        if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
            // On a focused button, Enter clicks it instead of moving on, so OK and cancel still
            // work from the keyboard.
            if (auto* b = qobject_cast<QAbstractButton*>(watched)) {
                b->click();
                return true;
            }
            // Moves on from the focused control, as Tab would.
            if (QWidget* next = m_dialog->focusWidget() ? m_dialog->focusWidget()->nextInFocusChain() : nullptr) {
                // Skips controls that take no Tab focus, such as labels; the loop stops back at
                // the starting control, so the focus stays put when no other control qualifies.
                while (next != m_dialog->focusWidget() && (next->focusPolicy() & Qt::TabFocus) == 0)
                    next = next->nextInFocusChain();
                next->setFocus(Qt::TabFocusReason);
            }
            return true;
        }
        return false;
    }

private:
    QDialog* m_dialog;
};

class AlnumKeys : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress) return false;
        auto* ke = static_cast<QKeyEvent*>(event);
        const QString t = ke->text();
        if (t.isEmpty() || ke->key() == Qt::Key_Backspace) return false;   // keys that type nothing
        if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter || ke->key() == Qt::Key_Tab) return false;
        if (ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;   // shortcuts
        const char16_t c = t.at(0).unicode();
        // Text of two or more characters, as an input method can send, is refused even if it
        // starts with a digit.
        const bool allowed = t.size() == 1 && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
        if (allowed) return false;
        QApplication::beep();
        return true;
    }
};

} // namespace

namespace EditKeys {

void install(QDialog* dialog)
{
    auto* keys = new FormKeys(dialog);
    for (QWidget* w : dialog->findChildren<QWidget*>()) w->installEventFilter(keys);
}

void lettersAndDigits(QLineEdit* box) { box->installEventFilter(new AlnumKeys(box)); }

}
