/*
 * Keyboard rules put in place as Qt event filters, which see each key press before the control it
 * was typed in. FormKeys is made once per install call and owned by the form. It swallows the '
 * and | characters and turns Enter into a move to the next control that takes Tab focus. TypedKeys
 * refuses, with a beep, each printable character that its predicate rejects, both on the box and
 * on every part the box held when filtered. accountText works after an edit instead, so text that
 * was pasted or dropped is cleaned too.
 */
#include "EditKeys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <functional>

namespace {

// Parented to the form, so it lives as long as the form does; one instance serves every control it
// was installed on.
class FormKeys : public QObject {
public:
    FormKeys(QWidget* form, EditKeys::Enter enter) : QObject(form), m_form(form), m_enter(enter) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress) return false;
        auto* ke = static_cast<QKeyEvent*>(event);
        // Matched on the typed text rather than the key code, so any key that produces either
        // character is caught, and returning true keeps it from the control.
        if (ke->text() == QLatin1String("'") || ke->text() == QLatin1String("|")) return true;
        if (ke->key() != Qt::Key_Return && ke->key() != Qt::Key_Enter) return false;
        if (m_enter == EditKeys::Enter::AlsoReachesControl) {
            // A key the control ignores goes on up to its panel: move once, from the control
            // that takes the focus, not again from the panel.
            const auto* w = qobject_cast<QWidget*>(watched);
            if (w && (w->focusPolicy() & Qt::TabFocus)) moveOn();
            return false;
        }
        // A focused button is clicked instead of moving on, and the key is eaten so the button
        // does not also act on it itself.
        if (auto* b = qobject_cast<QAbstractButton*>(watched)) {
            b->click();
            return true;
        }
        // Returning true below keeps Enter from the box, so the line break is inserted here before
        // the focus moves on.
        if (m_enter == EditKeys::Enter::MovesOnAfterLineBreak)
            if (auto* memo = qobject_cast<QPlainTextEdit*>(watched)) memo->insertPlainText(QStringLiteral("\n"));
        moveOn();
        return true;
    }

private:
    void moveOn()
    {
        // The form's focused descendant; with none yet, Enter moves nothing.
        QWidget* current = m_form->focusWidget();
        if (!current) return;
        QWidget* next = current->nextInFocusChain();
        // A control's own parts (the typing line of a date box) hand the focus straight back.
        while (next != current && ((next->focusPolicy() & Qt::TabFocus) == 0 || !next->isEnabled() ||
                                   !next->isVisibleTo(m_form) || current->isAncestorOf(next)))
            next = next->nextInFocusChain();
        // When the search comes back round to current, no other control qualifies and the focus is
        // set on current again.
        next->setFocus(Qt::TabFocusReason);
    }

    QWidget* m_form;
    EditKeys::Enter m_enter;
};

// One instance watches the box and its parts, parented to the box.
class TypedKeys : public QObject {
public:
    TypedKeys(QWidget* box, std::function<bool(QChar)> allowed) : QObject(box), m_allowed(std::move(allowed)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress) return false;
        auto* ke = static_cast<QKeyEvent*>(event);
        const QString t = ke->text();
        if (t.isEmpty() || !t.at(0).isPrint()) return false;   // keys that type nothing
        if (ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;   // shortcuts
        // Only a single character is tested; a text of two or more characters arriving in one key
        // press is refused whole.
        if (t.size() == 1 && m_allowed(t.at(0))) return false;
        QApplication::beep();
        return true;
    }

private:
    std::function<bool(QChar)> m_allowed;
};

// ASCII only: accented letters and other scripts are refused.
bool isLetterOrDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

void filterTyping(QWidget* box, std::function<bool(QChar)> allowed)
{
    auto* keys = new TypedKeys(box, std::move(allowed));
    box->installEventFilter(keys);
    // Parts such as a combo's typing line receive the keys themselves, so each gets the filter;
    // parts added after this call do not.
    for (QWidget* part : box->findChildren<QWidget*>()) part->installEventFilter(keys);
}

} // namespace

namespace EditKeys {

// findChildren searches the whole tree, so nested controls are covered as well as direct children.
void install(QWidget* form, Enter enter) { install(form, form->findChildren<QWidget*>(), enter); }

void install(QWidget* form, const QList<QWidget*>& controls, Enter enter)
{
    // Each call makes a new filter, so calling twice on one control installs two.
    auto* keys = new FormKeys(form, enter);
    for (QWidget* w : controls) w->installEventFilter(keys);
}

void lettersAndDigits(QLineEdit* box)
{
    filterTyping(box, isLetterOrDigit);
}

void accountText(QLineEdit* box, bool keepBlanks)
{
    // textEdited comes only from the user's edits, not from setText, so the setText below does not
    // run this again.
    QObject::connect(box, &QLineEdit::textEdited, box, [box, keepBlanks](const QString& text) {
        QString kept;
        // Each dropped character left of the cursor moves it back one: with "ab-c" and the cursor
        // at 4, the "-" at 2 gives 3, the end of "abc".
        int cursor = box->cursorPosition();
        for (int i = 0; i < text.size(); ++i) {
            if (isLetterOrDigit(text.at(i)) || (keepBlanks && text.at(i) == QLatin1Char(' ')))
                kept += text.at(i);
            else if (i < box->cursorPosition())
                --cursor;
        }
        // Nothing was dropped: the text and its undo history are left alone.
        if (kept == text) return;
        box->setText(kept);
        box->setCursorPosition(cursor);
    });
}

void digitsOnly(QWidget* box, bool decimalPoint)
{
    // Each key is judged alone, without looking at the text already in the box.
    filterTyping(box, [decimalPoint](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (decimalPoint && c == QLatin1Char('.'));
    });
}

}
