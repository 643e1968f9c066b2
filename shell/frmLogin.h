#pragma once
#include <QWidget>

class QLabel;
class QLineEdit;
class QCheckBox;
class QPushButton;

// The sign-in window. Shown at start-up and again, with the account fixed, after a lock.
class frmLogin : public QWidget {
    Q_OBJECT
public:
    // Creates a fresh window, fills it from sys.ini and shows it modeless.
    static frmLogin* showLogin();
    // Lock mode: the account box holds the account and cannot be changed.
    static frmLogin* showLocked(const QString& account);
    // The window currently shown, or nullptr.
    static frmLogin* current();

    QLineEdit* User;
    QLineEdit* pwd;
    QCheckBox* Check1;
    QPushButton* Command1;
    QPushButton* Command2;
    QLabel* Label1;
    QLabel* Label2;

public slots:
    void Command1_Click();
    void Command2_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // The close box ends the program: at start-up this is the only window, and in lock
    // mode the main window is hidden and the notification icon is gone.
    void closeEvent(QCloseEvent* event) override;

private:
    explicit frmLogin(QWidget* parent = nullptr);
    ~frmLogin() override;
    void Form_Load();
    // Checks account and password (or the remembered token); fills the row values.
    bool checkCredentials(const QString& account, const QString& password, QVariantMap* row);
    void rememberSignIn(const QString& account);
    // Closes the window without ending the program (signed in, or replaced by a new one).
    void dismiss();

    QString m_iniPath;
    QString m_rememberedToken;   // token from sys.ini while the password box still holds its stand-in
    QString m_storedToken;       // this computer's token as sys.ini held it when the window opened
    bool m_lockMode = false;
    bool m_dismissed = false;
};
