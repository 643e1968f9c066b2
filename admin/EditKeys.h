#pragma once

class QDialog;
class QLineEdit;

// Keyboard rules of the administration dialogs.
namespace EditKeys {
// The editing dialogs: ' and | are swallowed, Enter moves to the next field (or presses
// the button that has the focus). Covers every control the dialog holds when called.
void install(QDialog* dialog);
// Account and password boxes: only 0-9, a-z, A-Z and Backspace; any other typed
// character is dropped with the warning beep.
void lettersAndDigits(QLineEdit* box);
}
