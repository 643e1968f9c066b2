#pragma once
#include <QDialog>
#include <QString>
#include "FormButton.h"
#include <functional>
#include <initializer_list>

class QBoxLayout;
class QDialog;
class QObject;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;
class ListGrid;

// An editing dialog that writes what it saved into a list of the main window: the list and
// the row of the record modified (AdminLists::appendRowCounted, AdminLists::rewriteRow).
class ListRowDialog : public QDialog {
public:
    using QDialog::QDialog;

    ListGrid* grid = nullptr;
    int gridRow = -1;
};

// Controls of the administration dialogs, named as the dialogs name them.
namespace FormParts {
QLabel* label(QWidget* parent, const char* name, const QString& text);
// The hidden record key; its design text "SaveID" means no record.
QLabel* saveId(QWidget* parent);
QLineEdit* lineBox(QWidget* parent, const char* name, int maxLength = 0, bool password = false);
// Several lines with a vertical scroll bar, at most maxLength characters.
QPlainTextEdit* memoBox(QWidget* parent, const char* name, int maxLength);
using Forms::button;
// A row of buttons at the right.
QBoxLayout* buttonRow(std::initializer_list<QPushButton*> buttons);
// Lays the body (a widget or a layout) over "确定(&O)" and "取消(&C)"; OK runs save through the
// command boundary, cancel closes. With editKeys the dialog gets the editing dialogs' keys.
void finish(QDialog* dialog, QObject* body, QPushButton*& ok, QPushButton*& cancel, const std::function<void()>& save,
            bool editKeys = true);
}
