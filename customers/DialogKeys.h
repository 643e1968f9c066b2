#pragma once

class QDialog;

// The key rules of the customer dialogs, seen before the focused control: ' and | are
// dropped; Enter moves on to the next control (a multi-line box still gets its line break,
// a focused button is pressed).
namespace DialogKeys {
void install(QDialog* dialog);
}
