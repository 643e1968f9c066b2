/*
 * Defines the customer editor's hook for opening contact records; it stays empty until installed.
 */
#include "ContactHooks.h"

namespace ContactHooks {
std::function<void(QWidget*, qint64, const QString&)> OpenForCustomer;
}
