// Placeholder until the main window is written; replaced wholesale.
#include "frmMain.h"
#include "Mod_Main.h"

#include <QLabel>
#include <QPointer>
#include <QStatusBar>

namespace {
QPointer<frmMain>& mainWindow()
{
    static QPointer<frmMain> w;
    return w;
}
}

frmMain::frmMain()
{
    setObjectName(QStringLiteral("frmMain"));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    statusBar()->addWidget(Label1, 1);
    statusBar()->addPermanentWidget(Label2);
    resize(1000, 700);
    Form_Load();
}

void frmMain::Form_Load() { setWindowTitle(WindowTitle); }
frmMain* frmMain::instance()
{
    if (!mainWindow()) mainWindow() = new frmMain;
    return mainWindow();
}
bool frmMain::isLoaded() { return !mainWindow().isNull(); }
void frmMain::afterSignIn(const QString& loginLine)
{
    frmMain* w = instance();
    w->Label1->setText(loginLine);
    w->show();
}
QPushButton* frmMain::button(const QString& name) const { return m_buttons.value(name); }
QAction* frmMain::tool(const QString& name) const { return m_tools.value(name); }
void frmMain::closeEvent(QCloseEvent* e) { QMainWindow::closeEvent(e); }
void frmMain::changeEvent(QEvent* e) { QMainWindow::changeEvent(e); }
void frmMain::resizeEvent(QResizeEvent* e) { QMainWindow::resizeEvent(e); }
bool frmMain::eventFilter(QObject* w, QEvent* e) { return QMainWindow::eventFilter(w, e); }
