#pragma once
#include <QString>

class QPushButton;
class QWidget;

namespace Forms {
// A push button named as the form names it. It is pressed by a click, its shortcut or Enter
// while it has the focus, never as the dialog's default for Enter typed elsewhere.
QPushButton* button(QWidget* parent, const char* name, const QString& caption);
}
