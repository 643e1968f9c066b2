#pragma once
#include "Db.h"

#include <QDate>
#include <QString>

// The conditions of the contract searches, the analysis-list search, the per-user totals
// search and the business reminders. Whatever the user typed goes in as a bound value, and
// texts compare without regard to case.
namespace SearchRules {

// One searchable field of an analysis view: its caption in the field combo and its column.
struct AnalysisField {
    const char* caption;
    const char* column;
    bool isDate;
};
// An analysis view's search: the caption of its "show all" choice and its three fields
// (the contract name, the adding account, the view's date field).
struct AnalysisSearch {
    const char* viewKey;
    const char* allCaption;
    AnalysisField fields[3];
};
// Null for a key that is not one of the four analysis views.
const AnalysisSearch* analysisSearch(const QString& viewKey);
// Captions that switch the field choice to the date range.
bool isDateCaption(const QString& caption);

// The search text with every ",", "'", ".", "%" and blank removed.
QString analysisSearchText(const QString& typed);
// column LIKE %text% (without regard to case), or the column between the two dates.
SqlFilter analysisFilter(const AnalysisField& field, const QString& typed, const QDate& from, const QDate& to);

// Business types by their entry text: "收款业务" 10, "付款业务" 11, "其它" 30; 0 for anything
// else ("所有业务").
int businessType(const QString& text);

// The filled-in parts of the contract search.
struct ContractSearch {
    QString name;          // part of the contract name
    QString customer;      // part of the customer name
    QString businessType;  // entry text; "所有业务" or empty adds nothing
    QString account;       // "所有人员" or empty adds nothing
    bool signRange = false;
    QDate signFrom, signTo;
    bool spanRange = false;  // begins on or after spanFrom and ends on or before spanTo
    QDate spanFrom, spanTo;
};
// The whole condition, restricted to the contracts of the visible accounts. A comma typed
// into a name is searched as the word "and" between blanks.
SqlFilter contractFilter(const ContractSearch& s);

// The per-user totals limited to a range: the plans by their due date, the settlements by
// their settlement date.
SqlFilter totalsPlanFilter(const QDate& from, const QDate& to);
SqlFilter totalsFactFilter(const QDate& from, const QDate& to);

// The first day of the date's month.
QDate firstOfMonth(const QDate& d);

// The business reminders. Today mode (range false): plans whose due date less their
// reminder days is today (never one without reminder days), contracts that end today,
// contact records to be reminded of today. Range mode: due, ending or to be reminded of
// between the two dates.
SqlFilter reminderPlanFilter(bool range, const QDate& today, const QDate& from, const QDate& to);
// Restricted to the contracts of the visible accounts.
SqlFilter reminderContractFilter(bool range, const QDate& today, const QDate& from, const QDate& to);
SqlFilter reminderContactFilter(bool range, const QDate& today, const QDate& from, const QDate& to);

}
