#pragma once
#include <functional>

class QDialog;

// Dialogs the command bar opens that belong to the contract, administration and mail
// subsystems. Each subsystem installs its hook at start-up; an empty hook does nothing.
namespace CommandHooks {
extern std::function<void()> ShowYwTx;      // business reminders
extern std::function<void()> ShowSearchHt;  // contract search
extern std::function<void()> ShowFileCopy;  // database backup
extern std::function<void()> ShowMdyPwd;    // change of one's own password
extern std::function<void()> ShowSendMail;  // mass e-mail: fills its account grid and sender names itself

// Shows a dialog modally and returns its result. Tests replace it to look at the dialog
// instead of running it; an empty hook runs exec().
extern std::function<int(QDialog*)> ExecModal;
int execModal(QDialog* dialog);

// Calls a hook when one is installed.
void run(const std::function<void()>& hook);
}
