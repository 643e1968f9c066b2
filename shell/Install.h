#pragma once
#include <QString>
#include <QStringList>
#include <functional>

// The one surface through which the subsystems (customers/, contracts/, admin/, mail/) plug
// into the shell. InstallSubsystems() is called once by start-up before the first sign-in
// and by the test fixture; it calls each subsystem's own installation function, which is
// the only thing the shell knows of that subsystem.
//
// How a subsystem adds
//  - a view: one row in the table of views (frmMainViews.cpp): key, title, panel, loader, editor, tool;
//  - a loader: assigns its slot in ViewLoaders.h (Loaders::FillCustomerGrid = ...);
//  - an editor: Loaders::setEditor(editorKey of its view, ...), opened by the edit dispatch;
//  - a panel button: Install::panelButton("CurtButton10", handler); the main window connects
//    it when it is made, and runs it through RunCommand, so an error ends only the command;
//  - a command-bar dialog: assigns its slot in CommandHooks.h (CommandHooks::ShowYwTx = ...).
namespace Install {
using Command = std::function<void()>;

// The handler of a panel button of the main window, by the button's name.
void panelButton(const QString& name, Command handler);
Command panelButtonHandler(const QString& name);
QStringList panelButtonNames();
}

// Installs every subsystem; a second call does nothing.
void InstallSubsystems();

// The subsystems' installation functions, one per subsystem folder (its Install*.cpp).
void installCustomers();
void installContracts();
void installAdmin();
void installMail();
