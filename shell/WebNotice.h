#pragma once
#include <QIODevice>
#include <QString>
#include <functional>

class QWidget;

// The maker's web notice. Nothing in the program starts the requests; these handle a
// completed response if one ever arrives.
namespace WebNotice {

// The pop-up: (owner, field 0, field 1, field 2, 0, 102) -> a text to show, or "".
using Popup = std::function<QString(QWidget*, const QString&, const QString&, const QString&, int, int)>;

// Reads a response in pieces of at most 1024 characters until a piece comes back empty.
// *pieces, when given, receives the number of non-empty pieces read.
QString readResponse(QIODevice* device, int* pieces = nullptr);
// Handles a notice text: nothing unless it contains "success"; records split at "◆◆"
// (record 0 never shown), fields at "◇◇"; one pop-up per record with at least three
// fields; a non-empty answer is shown in a message box. An empty popup means showNoticePopup.
void handleNotice(const QString& text, QWidget* owner, const Popup& popup);
// The program's own pop-up window: title field 0, message field 1, detail or link field 2.
// It has nothing to report back and returns "".
QString showNoticePopup(QWidget* owner, const QString& f0, const QString& f1, const QString& f2, int a, int b);
// The main window's link area (Label22): the maker's home page in the browser.
void openHomePage();
}
