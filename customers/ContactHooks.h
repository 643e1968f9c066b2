#pragma once
#include <QString>
#include <QtGlobal>
#include <functional>

class QWidget;

// The customer editor's "客户交流(&A)" opens the contact-record editor for its customer.
// Installed by the contact-record part; until then the button does nothing.
namespace ContactHooks {
extern std::function<void(QWidget* parent, qint64 customerId, const QString& customerName)> OpenForCustomer;
}
