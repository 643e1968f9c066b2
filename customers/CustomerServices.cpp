/*
 * PickCustomer returns no customer and ShowCustomerReadOnly does nothing; both ignore their
 * arguments.
 */
#include "CustomerServices.h"

std::optional<PickedCustomer> PickCustomer(QWidget* parent)
{
    Q_UNUSED(parent);
    return std::nullopt;
}

void ShowCustomerReadOnly(QWidget* parent, qint64 customerId)
{
    Q_UNUSED(parent);
    Q_UNUSED(customerId);
}
