#pragma once
#include <QString>
#include <initializer_list>

class QBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

// Controls of the administration dialogs, named as the dialogs name them.
namespace FormParts {
QLabel* label(QWidget* parent, const char* name, const QString& text);
// The hidden record key; its design text "SaveID" means no record.
QLabel* saveId(QWidget* parent);
QLineEdit* lineBox(QWidget* parent, const char* name, int maxLength = 0, bool password = false);
// Several lines with a vertical scroll bar, at most maxLength characters.
QPlainTextEdit* memoBox(QWidget* parent, const char* name, int maxLength);
QPushButton* button(QWidget* parent, const char* name, const QString& caption);
// A row of buttons at the right.
QBoxLayout* buttonRow(std::initializer_list<QPushButton*> buttons);
}
