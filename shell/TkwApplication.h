#pragma once
#include <QApplication>

// Turns an error that escapes an event handler (a failed statement, an unwritable file)
// into a message box, so it ends the command and not the program.
class TkwApplication : public QApplication {
public:
    TkwApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Shows the message of an escaped error: critical icon, program title.
void ReportError(const QString& message);
