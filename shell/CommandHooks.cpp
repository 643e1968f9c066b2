/*
 * Defines the declared hooks, all empty until assigned. execModal falls back to exec(), and run
 * does nothing when its hook is empty.
 */
#include "CommandHooks.h"

#include <QDialog>

namespace CommandHooks {
std::function<void()> ShowYwTx;
std::function<void()> ShowSearchHt;
std::function<void()> ShowFileCopy;
std::function<void()> ShowMdyPwd;
std::function<void()> ShowSendMail;
std::function<int(QDialog*)> ExecModal;

int execModal(QDialog* dialog)
{
    if (ExecModal) return ExecModal(dialog);
    return dialog->exec();
}

void run(const std::function<void()>& hook)
{
    if (hook) hook();
}
}
