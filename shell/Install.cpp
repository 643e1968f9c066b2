/*
 * Keeps one process-wide table of panel-button handlers by button name, and runs each subsystem's
 * installation once, guarded by a static flag.
 */
#include "Install.h"

#include <QHash>

namespace Install {
namespace {
QHash<QString, Command>& buttons()
{
    static QHash<QString, Command> map;
    return map;
}
}

void panelButton(const QString& name, Command handler) { buttons().insert(name, std::move(handler)); }
// An unregistered name gives an empty Command.
Command panelButtonHandler(const QString& name) { return buttons().value(name); }
QStringList panelButtonNames() { return buttons().keys(); }
}

void InstallSubsystems()
{
    static bool installed = false;
    if (installed) return;
    installed = true;
    installCustomers();
    installContracts();
    installAdmin();
    installMail();
}
