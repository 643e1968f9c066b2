#pragma once
#include <QString>
#include <QStringList>
#include <functional>

class QObject;
class QWidget;

// Message boxes, input boxes, file and folder dialogs and "open this file or address".
// The program uses the real dialogs; tests install a responder that records every
// request and answers it.
namespace Msg {

// Styles as the program has always written them: buttons + icon + default button.
enum Style {
    OkOnly = 0, OkCancel = 1, YesNoCancel = 3, YesNo = 4,
    Critical = 16, Question = 32, Exclamation = 48, Information = 64,
    DefaultButton2 = 256
};
enum Answer { Ok = 1, Cancel = 2, Yes = 6, No = 7 };

enum class Kind { MessageBox, InputBox, SaveFile, OpenFile, Folder, OpenUrl };

struct Request {
    Kind kind = Kind::MessageBox;
    QString text;      // message, prompt, dialog title or the address opened
    int style = 0;     // message boxes
    QString title;
    QString filter;    // file dialogs
    QString defaultText;
    QString dir;       // file dialogs: the folder they open in ("" = the dialog's own choice)
};

struct Reply {
    int answer = Ok;   // message boxes
    QString text;      // input box text, chosen path
    bool accepted = true; // input box OK / file dialog not cancelled
    bool real = false;     // open: handed on to the desktop's opener after all (a stand-in in tests)
};

using Responder = std::function<Reply(const Request&)>;
// Installs a responder (tests); an empty one restores the real dialogs.
void setResponder(Responder r);
bool hasResponder();

// A message box; title empty means the program title. Returns an Answer.
int box(const QString& text, int style = OkOnly, const QString& title = QString(), QWidget* parent = nullptr);
// An input box; *ok is false when cancelled.
QString input(const QString& prompt, const QString& title = QString(), const QString& defaultText = QString(),
              bool* ok = nullptr, QWidget* parent = nullptr);
// startIn: the folder the dialog opens in, or a file in it; one that is gone gives way to the
// nearest folder above it that is there.
// Empty text when cancelled. A name typed without an extension gets the chosen filter's.
QString saveFile(const QString& filter, const QString& caption = QString(), QWidget* parent = nullptr,
                 const QString& startIn = QString());
QString openFile(const QString& filter, const QString& caption = QString(), QWidget* parent = nullptr,
                 const QString& startIn = QString());
QString folder(const QString& caption = QString(), QWidget* parent = nullptr, const QString& startIn = QString());
// The save dialogs' rule: a file name without an extension gets the first plain extension of
// the filter's patterns ("*.xls;*.txt" gives .xls); a name with one, or a filter without
// one ("*.*", "*"), is kept as it is.
QString withFilterExtension(const QString& path, const QString& patterns);

// Every file dialog the application shows from now on, Qt's own ones too (the print dialog
// opens one), widens its size, type and date columns to hold what they show.
void fitFileDialogs();

// Opens a file with its application or an address in the browser. `failed` is called when that
// could not be done: at once, or when the desktop's opener ends saying so, which may come a
// while later (not once `context` is gone). The program the opener starts is not waited for.
void open(const QString& pathOrUrl, QObject* context = nullptr, const std::function<void()>& failed = {});

}
