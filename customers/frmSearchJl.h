#pragma once
#include "frmSearchCus.h"

// The contact-record search: the customer search's form with its own fields, show-all
// choice and run. It stores the condition as the contact list's filter and reloads the
// main window's contact list, or shows all records once.
class frmSearchJl : public frmSearchCus {
    Q_OBJECT
public:
    explicit frmSearchJl(QWidget* parent = nullptr);

protected:
    void showAll() override;
    bool search(const QString& column, const QString& text) override;
};

// The search command of the contact panel: the two fields, the first chosen, shown modally.
void FindContactRecords();
