#pragma once
// What the administration tests share: modal dialogs driven by the test.
#include "CommandHooks.h"
#include "frmMain.h"

#include <QDialog>
#include <QPushButton>
#include <QtTest>
#include <functional>

// Runs every modal dialog (nested ones too) through a step of the test instead of exec();
// the main window goes before the fixture sweeps the windows.
struct Dialogs {
    std::function<void(QDialog*)> step;
    QStringList shown;
    Dialogs()
    {
        CommandHooks::ExecModal = [this](QDialog* d) {
            shown << d->objectName();
            d->show();
            if (step) step(d);
            return d->result();
        };
    }
    ~Dialogs()
    {
        CommandHooks::ExecModal = {};
        if (frmMain::isLoaded()) delete frmMain::instance();
    }
};

template <typename T> T* child(QObject* parent, const char* name)
{
    T* c = parent->findChild<T*>(QString::fromLatin1(name));
    if (!c) qFatal("no control %s", name);
    return c;
}

inline void click(QObject* parent, const char* name) { QTest::mouseClick(child<QPushButton>(parent, name), Qt::LeftButton); }
