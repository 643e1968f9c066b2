#pragma once
#include <QMainWindow>

class QLabel;

// The main window, loaded once per run at the first successful sign-in.
class frmMain : public QMainWindow {
    Q_OBJECT
public:
    // Loads the window on first use (its load builds the tree for the signed-in user).
    static frmMain* instance();
    static bool isLoaded();
    // After a successful sign-in: login line, show, icon into the notification area.
    static void afterSignIn(const QString& loginLine);

    QLabel* Label1;   // login line
    QLabel* Label2;   // status line

private:
    frmMain();
    void Form_Load();
};
