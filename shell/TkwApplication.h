#pragma once
#include <QApplication>

class QLocale;

// Every handler runs through RunCommand, which shows an error where the command ends.
// notify is only the last guard for an error that slipped past that boundary: it turns it
// into a message box instead of ending the program.
class TkwApplication : public QApplication {
public:
    TkwApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Loads Qt's own translations (file, print and page-setup dialogs, standard buttons) for a
// locale into the application; false when the system has none for it.
bool LoadQtTranslations(const QLocale& locale);

// Shows the message of an escaped error: critical icon, program title.
void ReportError(const QString& message);
