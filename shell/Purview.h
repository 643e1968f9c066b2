#pragma once

// Permission IDs of T_Purview that the program tests by number (HasPurview).
enum Purview : int {
    PurviewActualPayment = 13,    // actual settlements of a contract: add, modify, delete
    PurviewAddCustomer = 14,
    PurviewModifyCustomer = 15,
    PurviewDeleteCustomer = 16,
    PurviewPrintCustomers = 17,
    PurviewExportCustomers = 18,
    PurviewEditContract = 19,     // contracts and their plans, changes and execution records
};
