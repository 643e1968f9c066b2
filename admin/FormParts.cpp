/*
 * Builders for the administration dialogs' controls, each setting the object name the dialogs use
 * for it. finish comes last in a dialog's constructor: it lays the body over an OK and cancel row,
 * wires the two buttons, and installs EditKeys on the widgets that exist by then.
 */
#include "FormParts.h"
#include "FormButton.h"
#include "EditKeys.h"
#include "RunCommand.h"

#include <QDialog>
#include <QVBoxLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace FormParts {

QLabel* label(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    // Some show an account's or a code's name as stored: never markup.
    l->setTextFormat(Qt::PlainText);
    return l;
}

QLabel* saveId(QWidget* parent)
{
    // The design text doubles as the "no record" marker the dialogs compare against, so it must
    // stay "SaveID" until a record's ID is written in.
    QLabel* l = label(parent, "SaveID", QStringLiteral("SaveID"));
    l->hide();
    return l;
}

QLineEdit* lineBox(QWidget* parent, const char* name, int maxLength, bool password)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    if (maxLength > 0) e->setMaxLength(maxLength);
    if (password) {
        // Typed characters show as "*", as on the sign-in window.
        e->setEchoMode(QLineEdit::Password);
        // 42 is the character code of "*", which replaces the style's own password glyph.
        e->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    }
    return e;
}

QPlainTextEdit* memoBox(QWidget* parent, const char* name, int maxLength)
{
    auto* e = new QPlainTextEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    e->setTabChangesFocus(true);
    // Room for four text lines plus a margin for the frame.
    e->setFixedHeight(e->fontMetrics().lineSpacing() * 4 + 10);
    QObject::connect(e, &QPlainTextEdit::textChanged, e, [e, maxLength] {
        const QString t = e->toPlainText();
        // The limit is enforced after the change: overlong text, typed or inserted, is cut back to
        // maxLength characters, and the blocker keeps setPlainText from firing this handler again.
        if (t.size() <= maxLength) return;
        QSignalBlocker block(e);
        e->setPlainText(t.left(maxLength));
        e->moveCursor(QTextCursor::End);
    });
    return e;
}

QBoxLayout* buttonRow(std::initializer_list<QPushButton*> buttons)
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (QPushButton* b : buttons) row->addWidget(b);
    return row;
}

void finish(QDialog* dialog, QObject* body, QPushButton*& ok, QPushButton*& cancel, const std::function<void()>& save,
            bool editKeys)
{
    ok = button(dialog, "Command1", QStringLiteral("确定(&O)"));
    cancel = button(dialog, "Command2", QStringLiteral("取消(&C)"));
    auto* main = new QVBoxLayout(dialog);
    // A body that is neither a widget nor a layout is left out of the dialog.
    if (auto* w = qobject_cast<QWidget*>(body)) main->addWidget(w);
    else if (auto* l = qobject_cast<QLayout*>(body)) main->addLayout(l);
    main->addLayout(buttonRow({ok, cancel}));
    if (editKeys) EditKeys::install(dialog);
    // OK only runs save, so the dialog stays open unless save itself calls accept; a refused entry
    // keeps what the user typed.
    QObject::connect(ok, &QPushButton::clicked, dialog, Guarded(dialog, save));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
}

}
