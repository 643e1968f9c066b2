#pragma once
#include <QList>

class QLineEdit;
class QWidget;

// Keyboard rules of the editing dialogs, seen before the focused control.
namespace EditKeys {

// What Enter does once it has moved the focus on to the next control, as Tab would.
enum class Enter {
    MovesOn,             // nothing more; a focused button is pressed instead of moving on
    MovesOnAfterLineBreak,   // as MovesOn, but a multi-line box first gets its line break
    AlsoReachesControl,  // the key still reaches the control it was typed in
};

// ' and | are swallowed; Enter moves on. Covers every control the form holds when called.
void install(QWidget* form, Enter enter = Enter::MovesOn);
// The same for the given controls of the form only.
void install(QWidget* form, const QList<QWidget*>& controls, Enter enter = Enter::MovesOn);

// Only 0-9, a-z and A-Z can be typed; any other character is dropped with the warning beep.
// Keys that type nothing (Backspace, Enter, Tab, arrows) and shortcuts pass.
void lettersAndDigits(QLineEdit* box);
// An account name: text that reaches the box other than by typing (pasted, dropped) keeps
// only its letters and digits too, and its blanks with keepBlanks (a box that is trimmed).
void accountText(QLineEdit* box, bool keepBlanks = false);
// Only 0-9 (and "." with decimalPoint) can be typed, in the box or a part of it (the typing
// line of a combo), under the same rules.
void digitsOnly(QWidget* box, bool decimalPoint);

}
