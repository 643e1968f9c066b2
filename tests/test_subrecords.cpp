// The sub-record dialogs of the contract editor (payment plan, actual settlement, change,
// execution record) and the amount, percentage and reminder-day rules they use.
#include "AmountRules.h"
#include "CommandHooks.h"
#include "Db.h"
#include "Fixture.h"
#include "Fmt.h"
#include "RunCommand.h"
#include "ListGrid.h"
#include "Session.h"
#include "SubRecordDialogs.h"
#include "frmPactBalanceFact.h"
#include "frmPactBalancePlan.h"
#include "frmPactExec.h"
#include "frmPactVary.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlRecord>
#include <cmath>
#include <functional>

namespace {

// The contract flag that every test row is stored and looked up under. It is passed to the dialogs
// as pactFlag and bound into each sub-record insert.
const QString Flag = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");

struct HookScope {
    // Clears the modal hook when a test's scene ends. Otherwise a later dialog would run a drive
    // lambda whose captured locals are already gone.
    ~HookScope() { CommandHooks::ExecModal = {}; }
};

// A stored contract of 10000 under Flag.
void addContract()
{
    // Contract ID 1, owned by Admin. The placeholder is bound to Flag, so the sub-records the
    // dialogs write under Flag belong to it.
    Db::exec(QStringLiteral("INSERT INTO T_Pact (ID, Pact_Flag, Pact_Name, CustomerID, Pact_Style, Pact_Money, Pact_AddRen) "
                            "VALUES (1, ?, '合同一', 1, 10, 10000, 'Admin')"),
             {Flag});
}

// An editor grid with its header row and `rows` data rows (IDs 901, 902, ...).
void prepareGrid(ListGrid& g, int cols, int rows)
{
    // Row 0 is a fixed header, so a grid with n data rows reports rows() == n + 1. The tests
    // compare counts against that: one data row gives 2.
    g.setCols(cols);
    g.setRows(1);
    g.setFixedRows(1);
    g.setTextMatrix(0, 0, QStringLiteral("ID"));
    for (int i = 0; i < rows; ++i) {
        // Column 0 holds the ID and column 1 the running number, and the rest is padded empty to
        // `cols` cells. For example, rows = 2 gives "901","1" and "902","2".
        QStringList cells{QString::number(901 + i), QString::number(i + 1)};
        while (cells.size() < cols) cells << QString();
        g.addRow(cells);
    }
}

// What differs between the four dialogs.
struct DialogKind {
    // Matched against the dialog column of the test data.
    const char* name;
    // Column count the editor grid needs for this dialog's rows.
    int gridCols;
    // Pointer to the entry handed to SubRecordDialogs::open; it is checked for being set before
    // each open.
    const SubRecordDialogs::Hook* hook;
    // Caption passed only when a dialog is opened to modify a record; a new record gets an empty
    // caption.
    const char* modifyCaption;
    const char* table;
    // Column that records who last saved the row. The tests check it holds the signed-in user
    // after a save.
    const char* ownerColumn;
};

const DialogKind& kindOf(const QString& dialog)
{
    // Built once, and searched by name on every call.
    static const DialogKind kinds[] = {
        {"plan", 10, &SubRecordDialogs::Plan, "修改合同结算计划", "T_PactBalancePlan", "Balance_AddRen"},
        {"fact", 12, &SubRecordDialogs::Fact, "修改合同结算明细", "T_PactBalanceFact", "Balance_AddRen"},
        {"vary", 10, &SubRecordDialogs::Vary, "修改合同变更情况", "T_PactVary", "PactVary_AddRen"},
        {"exec", 6, &SubRecordDialogs::Exec, "修改合同执行情况", "T_PactExec", "PactExec_AddRen"},
    };
    for (const DialogKind& k : kinds)
        if (dialog == QLatin1String(k.name)) return k;
    // Aborts the whole run on an unknown name, so a mistyped data row cannot pass silently.
    qFatal("no dialog %s", qPrintable(dialog));
}

int gridCols(const QString& dialog) { return kindOf(dialog).gridCols; }
QString table(const QString& dialog) { return QString::fromLatin1(kindOf(dialog).table); }

// Opens a dialog through the editor's hook and lets `drive` work the shown dialog.
void openDialog(const QString& dialog, ListGrid* grid, const QString& tag, int row,
                const std::function<void(QDialog*)>& drive, bool modify = false, const QString& open = QStringLiteral("10000"))
{
    // A new record is requested with tag Flag and row -1. An edit passes the record ID as tag and
    // its grid row as row.
    SubRecordDialogs::Request r;
    r.grid = grid;
    r.caption = modify ? QString::fromUtf8(kindOf(dialog).modifyCaption) : QString();
    r.tag = tag;
    r.pactFlag = Flag;
    r.row = row;
    // Total and already-set sum are fixed at 10000 and 0. Only the open amount varies, defaulting
    // to 10000.
    r.total = QStringLiteral("10000");
    r.sum = QStringLiteral("0");
    r.open = open;
    // Replaces the modal loop. It shows the dialog, waits until it is active so focus and key
    // clicks reach it, runs drive, then hides it and returns its result the way exec would. It
    // captures drive by reference, and HookScope clears it at the end of the scene.
    CommandHooks::ExecModal = [&](QDialog* d) {
        d->show();
        d->activateWindow();
        // Only a warning: the test goes on, and focus checks made later may then fail.
        if (!QTest::qWaitForWindowActive(d)) qWarning("dialog not active");
        drive(d);
        d->hide();
        return int(d->result());
    };
    // QVERIFY returns from this helper, not from the calling test, when the hook is unset.
    QVERIFY(*kindOf(dialog).hook);
    SubRecordDialogs::open(*kindOf(dialog).hook, r);
}

template <class T>
T* child(QDialog* d, const char* name)
{
    // Looks the control up by objectName; a missing name stops the run with qFatal.
    T* w = d->findChild<T*>(QString::fromLatin1(name));
    if (!w) qFatal("no control %s", name);
    return w;
}

void click(QDialog* d, const char* name)
{
    // A real mouse click, so the button's clicked handler runs as it does for a user.
    QTest::mouseClick(child<QPushButton>(d, name), Qt::LeftButton);
}

// Fills what the dialog requires, so a save gets past its checks.
void fillRequired(QDialog* d, const QString& dialog)
{
    // Plan and fact need a method and a kind, so both combos go to their first item and the amount
    // to 100.
    if (dialog == QLatin1String("plan") || dialog == QLatin1String("fact")) {
        child<QComboBox>(d, "Combo1")->setCurrentIndex(0);
        child<QComboBox>(d, "Combo2")->setCurrentIndex(0);
        child<QLineEdit>(d, "Text3")->setText(QStringLiteral("100"));
    } else {
        // Change and execution records need their reason or text in Text2.
        child<QPlainTextEdit>(d, "Text2")->setPlainText(QStringLiteral("原因"));
    }
}

// The table name is concatenated, so it only ever comes from the kinds table.
int rowCount(const QString& t) { return Db::scalar(QStringLiteral("SELECT COUNT(*) FROM ") + t).toInt(); }

QSqlRecord storedRow(const QString& t, int id)
{
    QSqlQuery q = Db::exec(QStringLiteral("SELECT * FROM %1 WHERE ID = ?").arg(t), {id});
    // No row gives an empty record, whose values are invalid, so the callers' comparisons fail
    // instead of crashing.
    return q.next() ? q.record() : QSqlRecord();
}

// Signed in as Admin, with a stored contract and an editor grid of `rows` data rows.
struct EditorScene {
    // Signs in before the contract and grid are built, so the saver is Admin in each dialog test
    // using a scene.
    EditorScene(int cols, int rows)
    {
        fx.signIn(QStringLiteral("Admin"));
        addContract();
        prepareGrid(grid, cols, rows);
    }
    // Members are destroyed in reverse order: the grid first, then hooks (clearing ExecModal),
    // then the fixture.
    Fixture fx;
    HookScope hooks;
    ListGrid grid;
};

} // namespace

class TestSubRecords : public QObject {
    Q_OBJECT
private slots:
    // --- rules ---------------------------------------------------------------------------
    // Typed percentage to amount (toAmount) and typed amount to percentage, in decimal;
    // an empty result leaves the other box as it is.
    void conversion_data()
    {
        // toAmount picks which of the two conversions a row checks.
        QTest::addColumn<bool>("toAmount");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("result");
        // percentToAmount multiplies in decimal. 33.3% of 10000 is exactly 3330, and 10% of
        // 1234.56 is 123.456 with all places kept.
        QTest::newRow("33% of 10000") << true << "10000" << "33" << "3300";
        QTest::newRow("33.3% without noise") << true << "10000" << "33.3" << "3330";
        QTest::newRow("cents") << true << "1234.56" << "10" << "123.456";
        QTest::newRow("total 0 gives 0") << true << "0" << "50" << "0";
        // Any text that is not a number, an empty total or a lone point gives an empty result.
        QTest::newRow("percent not a number") << true << "10000" << "abc" << "";
        QTest::newRow("empty total") << true << "" << "50" << "";
        QTest::newRow("lone point") << true << "10000" << "." << "";
        // amountToPercent rounds the whole percentage half away from zero. 3333 of 10000 is 33.33
        // → 33, and 3350 is 33.5 → 34 (−34 when negative). 0.1 of 0.3 is 33.33… → 33.
        QTest::newRow("2900 of 10000") << false << "10000" << "2900" << "29";
        QTest::newRow("3333 rounds down") << false << "10000" << "3333" << "33";
        QTest::newRow("half away from zero") << false << "10000" << "3350" << "34";
        QTest::newRow("negative half") << false << "10000" << "-3350" << "-34";
        QTest::newRow("decimal total") << false << "0.3" << "0.1" << "33";
        // A zero total gives an empty percentage rather than a division by zero.
        QTest::newRow("total 0 leaves it") << false << "0" << "100" << "";
        QTest::newRow("emptied amount") << false << "10000" << "" << "";
        QTest::newRow("two points") << false << "10000" << "1.2.3" << "";
    }
    void conversion()
    {
        QFETCH(bool, toAmount);
        QFETCH(QString, total);
        QFETCH(QString, typed);
        QFETCH(QString, result);
        QCOMPARE(toAmount ? AmountRules::percentToAmount(total, typed) : AmountRules::amountToPercent(total, typed), result);
    }

    void balanceQuestion_data()
    {
        QTest::addColumn<QString>("open");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<bool>("asks");
        // The question is asked when the amount exceeds the open amount, or when either is
        // negative. 7000.02 > 7000.01 asks; equal passes.
        QTest::newRow("equal passes") << "7000.01" << "7000.01" << false;
        QTest::newRow("one cent more asks") << "7000.01" << "7000.02" << true;
        QTest::newRow("negative amount asks") << "1000" << "-1" << true;
        QTest::newRow("negative open amount asks") << "-500" << "0" << true;
        // Only the leading number of each text counts. "1000元" reads 1000 and "999abc" reads 999,
        // and 999 ≤ 1000 asks nothing; an empty amount reads 0.
        QTest::newRow("empty amount counts 0") << "1000" << "" << false;
        QTest::newRow("leading number of the texts") << "1000元" << "999abc" << false;
    }
    void balanceQuestion()
    {
        QFETCH(QString, open);
        QFETCH(QString, amount);
        QFETCH(bool, asks);
        QCOMPARE(AmountRules::needsBalanceQuestion(open, amount), asks);
    }

    void reminderDays_data()
    {
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QVariant>("stored");
        // A null int QVariant marks the rows whose TxDay must be stored as Null.
        const QVariant null(QMetaType(QMetaType::Int));
        // Accepted text rounds down to a whole day: 3.9 → 3 and −1.5 → −2. Unticked stores Null
        // whatever is typed, ticked and empty stores 0, and "abc" is refused outright.
        QTest::newRow("unticked stores Null") << false << "5" << true << "5" << null;
        QTest::newRow("ticked and empty stores 0") << true << "" << true << "" << QVariant(0);
        QTest::newRow("3.9 rounds down") << true << "3.9" << true << "3" << QVariant(3);
        QTest::newRow("-1.5 rounds down") << true << "-1.5" << true << "-2" << QVariant(-2);
        QTest::newRow("-1 after the due date") << true << "-1" << true << "-1" << QVariant(-1);
        QTest::newRow("not a number, also unticked") << false << "abc" << false << "" << null;
    }
    void reminderDays()
    {
        QFETCH(bool, ticked);
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        QFETCH(QString, shown);
        QFETCH(QVariant, stored);
        const std::optional<QString> n = AmountRules::normalizedReminderDays(typed);
        QCOMPARE(n.has_value(), accepted);
        // A refused text has no shown or stored value to check.
        if (!n) return;
        QCOMPARE(*n, shown);
        const QVariant v = AmountRules::reminderDaysValue(ticked, *n);
        QCOMPARE(v.isNull(), stored.isNull());
        // The value is compared only when the expected one is not Null.
        if (!stored.isNull()) QCOMPARE(v.toInt(), stored.toInt());
    }

    void storableAmount_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<bool>("storable");
        // Only plain signed decimals pass, so letters, a second point or a quote are refused
        // before any SQL is built.
        QTest::newRow("plain") << "12.5" << true;
        QTest::newRow("negative") << "-3" << true;
        QTest::newRow("two points") << "1.2.3" << false;
        QTest::newRow("letters") << "12a" << false;
        QTest::newRow("quote") << "1'; DROP TABLE T_Pact; --" << false;
        // The integer part is limited to 15 digits, and the value must survive a double.
        // 12345678901234.56 does; 99999999999999.99 does not and is refused.
        QTest::newRow("16 digits a double carries") << "12345678901234.56" << true;
        QTest::newRow("16 digits it does not") << "99999999999999.99" << false;
        QTest::newRow("15 digits") << "999999999999999" << true;
        // 10^15 and anything rounding up to it is refused, on either sign.
        QTest::newRow("10^15") << "1000000000000000" << false;
        QTest::newRow("rounds up to 10^15") << "999999999999999.99995" << false;
        QTest::newRow("negative 10^15") << "-1000000000000000" << false;
        // Extra decimal places are accepted here; the stored value keeps four of them.
        QTest::newRow("places beyond the column's four") << "0.123456" << true;
    }
    void storableAmount()
    {
        QFETCH(QString, amount);
        QFETCH(bool, storable);
        QCOMPARE(AmountRules::isStorableAmount(amount), storable);
    }

    // --- dialogs -------------------------------------------------------------------------

    // Each dialog refuses a save without its required field, and a record deleted while
    // the dialog was open is reported with the dialog's own words and nothing is written.
    void requiredAndNotFound_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("missing");
        QTest::addColumn<QString>("notFound");
        // Each dialog's own texts for an empty required field and for a record no longer found.
        QTest::newRow("plan") << "plan" << "结算方式不能为空。" << "对不起，没有找到此记录。";
        QTest::newRow("fact") << "fact" << "结算方式不能为空。" << "对不起，没有找到此记录。";
        QTest::newRow("vary") << "vary" << "变更原因不能为空！" << "对不起，没有找到此记录。";
        QTest::newRow("exec") << "exec" << "执行情况不能为空。" << "对不起，未找到要修改的记录。";
    }
    void requiredAndNotFound()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, missing);
        QFETCH(QString, notFound);
        // One data row, so the grid starts at 2 rows.
        EditorScene scene(gridCols(dialog), 1);
        Fixture& fx = scene.fx;
        ListGrid& grid = scene.grid;

        bool stayedOpen = false;
        // Plan and fact are left untouched, so their combos stay unselected. Change and execution
        // get blanks only, which count as empty.
        openDialog(dialog, &grid, Flag, -1, [&](QDialog* d) {
            if (dialog == QLatin1String("vary") || dialog == QLatin1String("exec"))
                child<QPlainTextEdit>(d, "Text2")->setPlainText(QStringLiteral("   "));
            click(d, "Command1");
            // Read inside drive, before the hook hides the dialog.
            stayedOpen = d->isVisible();
        });
        // Exactly one message, the dialog still open, nothing written and the grid still at header
        // plus one row.
        QCOMPARE(fx.msgs().texts(), QStringList{missing});
        QVERIFY(stayedOpen);
        QCOMPARE(rowCount(table(dialog)), 0);
        QCOMPARE(grid.rows(), 2);

        // A record that is gone by the time of the save.
        Db::exec(QStringLiteral("INSERT INTO %1 (ID, Pact_Flag, %2) VALUES (901, ?, 'Admin')").arg(table(dialog), QString::fromLatin1(kindOf(dialog).ownerColumn)), {Flag});
        // Cleared so only the second phase's messages are compared.
        fx.msgs().clear();
        openDialog(dialog, &grid, QStringLiteral("901"), 1, [&](QDialog* d) {
            fillRequired(d, dialog);
            // Deleted after the dialog loaded the record but before the save.
            Db::exec(QStringLiteral("DELETE FROM %1").arg(table(dialog)));
            click(d, "Command1");
            // Not finding the record ends the dialog rejected rather than leaving it open.
            QCOMPARE(d->result(), int(QDialog::Rejected));
        }, true);
        QCOMPARE(fx.msgs().texts(), QStringList{notFound});
        // Shown as an OK-only critical box.
        QCOMPARE(fx.msgs().requests.last().style, Msg::OkOnly | Msg::Critical);
        QCOMPARE(rowCount(table(dialog)), 0);
    }

    // A database error during the save is shown and ends only the save: the dialog stays
    // open with what was typed, and the grid gets no row.
    void databaseErrorKeepsDialogOpen_data()
    {
        QTest::addColumn<QString>("dialog");
        // One row per dialog, named by the dialog.
        for (const char* d : {"plan", "fact", "vary", "exec"}) QTest::newRow(d) << d;
    }
    void databaseErrorKeepsDialogOpen()
    {
        QFETCH(QString, dialog);
        EditorScene scene(gridCols(dialog), 0);
        Fixture& fx = scene.fx;
        ListGrid& grid = scene.grid;
        // Without its table, each dialog's insert fails with a database error.
        Db::exec(QStringLiteral("DROP TABLE ") + table(dialog));
        bool stayedOpen = false;
        openDialog(dialog, &grid, Flag, -1, [&](QDialog* d) {
            fillRequired(d, dialog);
            click(d, "Command1");
            // Open and not accepted after the failed save.
            stayedOpen = d->isVisible() && d->result() == QDialog::Rejected;
        });
        QVERIFY(stayedOpen);
        // One critical box and no grid row: the header only, since no data rows were made.
        QCOMPARE(fx.msgs().requests.size(), 1);
        QCOMPARE(fx.msgs().requests.first().style, Msg::OkOnly | Msg::Critical);
        QCOMPARE(grid.rows(), 1);
    }

    // Enter moves on through the fields as the form reads, top to bottom, to OK.
    void enterMovesInFormOrder_data()
    {
        // Each list starts at the focus set in drive and ends at OK.
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("plan") << "plan"
                              << QStringList{"Combo1", "Combo2", "Combo3", "Text3", "Text4", "DTPicker1", "Check1", "Text6", "Text7", "Command1"};
        QTest::newRow("fact") << "fact"
                              << QStringList{"Combo1", "Combo2", "Combo3", "Text3", "DTPicker1", "Text8", "Text9", "Text10", "Text7", "Command1"};
        QTest::newRow("vary") << "vary" << QStringList{"Combo1", "DTPicker1", "Text3", "Text4", "Text5", "Text2", "Text1", "Text6", "Command1"};
        QTest::newRow("exec") << "exec" << QStringList{"Text4", "DTPicker1", "Text2", "Text1", "Command1"};
    }
    void enterMovesInFormOrder()
    {
        QFETCH(QString, dialog);
        QFETCH(QStringList, order);
        EditorScene scene(gridCols(dialog), 0);
        QStringList seen;
        openDialog(dialog, &scene.grid, Flag, -1, [&](QDialog* d) {
            // Focus starts on the first control in the list.
            d->findChild<QWidget*>(order.first())->setFocus();
            for (int i = 0; i < order.size(); ++i) {
                // The named control, not the typing line inside a combo or date box.
                QWidget* w = QApplication::focusWidget();
                while (w && (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_")))) w = w->parentWidget();
                // An empty name is recorded when no named parent exists, so the comparison fails.
                seen << (w ? w->objectName() : QString());
                // No Return is sent once OK has focus, so the dialog is never submitted here.
                if (i + 1 < order.size()) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            }
        });
        QCOMPARE(seen, order);
    }

    // Typing a percentage computes the amount in decimal, and the percentage box then shows
    // the whole percentage; the saved item, its grid row and its owner.
    void planNewSaved()
    {
        EditorScene scene(10, 2);
        Fixture& fx = scene.fx;
        ListGrid& grid = scene.grid;
        // With rows 1 and 2 present and row 2 deleted, the new row's running number is still 3.
        MarkRowDeleted(&grid, 2, 9);   // a deleted row still counts for the running number

        openDialog(QStringLiteral("plan"), &grid, Flag, -1, [&](QDialog* d) {
            auto* plan = qobject_cast<frmPactBalancePlan*>(d);
            QVERIFY(plan);
            QCOMPARE(d->windowTitle(), QStringLiteral("合同结算计划"));
            // The limit shown is the request's open amount, 10000 here.
            QCOMPARE(plan->Label11->text(), QStringLiteral("可设置的结算金额不能超过 10000"));
            QCOMPARE(plan->Combo3->count(), 10);
            // No payment method is chosen until the user picks one.
            QCOMPARE(plan->Combo1->currentIndex(), -1);
            plan->Combo1->setCurrentIndex(1);
            plan->Combo2->setCurrentIndex(0);
            plan->Combo3->setFocus();
            // 33.3 gives 3330 through percentToAmount when Combo3 loses focus. The box then shows
            // the whole percentage, 33.
            QTest::keyClicks(plan->Combo3, QStringLiteral("33.3x"));   // the x is dropped
            plan->Text4->setFocus();                                    // leaving computes
            QCOMPARE(plan->Text3->text(), QStringLiteral("3330"));
            QCOMPARE(plan->Combo3->currentText(), QStringLiteral("33"));
            // The quote and the pipe are dropped, so "Zhang" is shown and stored.
            QTest::keyClicks(plan->Text4, QStringLiteral("Zh'ang|"));
            plan->DTPicker1->setDate(QDate(2026, 5, 20));
            click(d, "Command1");
            QCOMPARE(d->result(), int(QDialog::Accepted));
        });
        QVERIFY(fx.msgs().texts().isEmpty());
        // Header, two data rows and the new one.
        QCOMPARE(grid.rows(), 4);
        // The new record's ID is read back from column 0 of the new row.
        const int id = grid.textMatrix(3, 0).toInt();
        QCOMPARE(grid.textMatrix(3, 1), QStringLiteral("3"));
        // Grid columns from 2 onward. The percentage is shown with a % sign and the date as
        // year/month/day without padding.
        const QStringList shown = {"银行转账", "预付款", "10000", "33%", "3330", "Zhang", "2026/5/20", ""};
        for (int c = 0; c < shown.size(); ++c) QCOMPARE(grid.textMatrix(3, 2 + c), shown[c]);
        const QSqlRecord r = storedRow(QStringLiteral("T_PactBalancePlan"), id);
        QCOMPARE(r.value("Pact_Flag").toString(), Flag);
        QCOMPARE(r.value("Balance_Money").toDouble(), 3330.0);
        QCOMPARE(r.value("Balance_Bl").toDouble(), 33.0);
        QCOMPARE(r.value("Balance_Style").toInt(), 44);
        QCOMPARE(r.value("Balance_Kind").toInt(), 47);
        // Text6 is never typed into here, so the 2 comes from the dialog's starting value, with
        // the reminder ticked.
        QCOMPARE(r.value("TxDay").toInt(), 2);
        QCOMPARE(r.value("Balance_Fzr").toString(), QStringLiteral("Zhang"));
        QCOMPARE(r.value("Balance_AddRen").toString(), QStringLiteral("Admin"));
    }

    // Editing someone else's item: its fields are shown, the saver becomes its owner, the
    // reminder switched off stores Null, the grid row keeps its ID and running number.
    void planEditedByAnotherUser()
    {
        Fixture fx;
        HookScope hooks;
        fx.addUser(QStringLiteral("u2"), QStringLiteral("pw"));
        // Signed in as u2, while record 7 below is owned by Admin.
        fx.signIn(QStringLiteral("u2"));
        addContract();
        // Style 43 and kind 48 are shown as 现金 and 进度款 when the record is loaded.
        Db::exec(QStringLiteral("INSERT INTO T_PactBalancePlan (ID, Pact_Flag, Plan_DateTime, Balance_Style, Balance_Kind, Balance_Bl, "
                                "Balance_Money, Balance_Fzr, Balance_Memo, TxDay, Balance_AddRen) VALUES (7, ?, ?, 43, 48, 20, 2000, '李四', '首付', 5, 'Admin')"),
                 {Flag, QDate(2026, 3, 1)});
        ListGrid grid;
        prepareGrid(grid, 10, 1);
        // Grid row 1 gets the ID of the record being edited.
        grid.setTextMatrix(1, 0, QStringLiteral("7"));
        openDialog(QStringLiteral("plan"), &grid, QStringLiteral("7"), 1, [&](QDialog* d) {
            auto* plan = qobject_cast<frmPactBalancePlan*>(d);
            QCOMPARE(plan->Combo1->currentText(), QStringLiteral("现金"));
            QCOMPARE(plan->Combo2->currentText(), QStringLiteral("进度款"));
            QCOMPARE(plan->Text3->text(), QStringLiteral("2000"));
            QCOMPARE(plan->Combo3->currentText(), QStringLiteral("20"));
            QCOMPARE(plan->Text6->text(), QStringLiteral("5"));
            QCOMPARE(plan->DTPicker1->date(), QDate(2026, 3, 1));
            // The click unticks the reminder, which disables Text6.
            QTest::mouseClick(plan->Check1, Qt::LeftButton);
            QVERIFY(!plan->Text6->isEnabled());
            // Setting the amount recomputes the percentage against the total: 2900 of 10000 → 29.
            plan->Text3->setText(QStringLiteral("2900"));
            QCOMPARE(plan->Combo3->currentText(), QStringLiteral("29"));
            click(d, "Command1");
        }, true, QStringLiteral("8000"));
        const QSqlRecord r = storedRow(QStringLiteral("T_PactBalancePlan"), 7);
        QCOMPARE(r.value("Balance_AddRen").toString(), QStringLiteral("u2"));
        // Unticked stores Null, even though Text6 still shows 5.
        QVERIFY(r.value("TxDay").isNull());
        QCOMPARE(r.value("Balance_Money").toDouble(), 2900.0);
        QCOMPARE(r.value("Pact_Flag").toString(), Flag);
        QCOMPARE(grid.rows(), 2);
        QCOMPARE(grid.textMatrix(1, 0), QStringLiteral("7"));
        // The edited row keeps running number 1 and ID 7, and no new row is added.
        QCOMPARE(grid.textMatrix(1, 1), QStringLiteral("1"));
        QCOMPARE(grid.textMatrix(1, 5), QStringLiteral("29%"));
        QCOMPARE(grid.textMatrix(1, 6), QStringLiteral("2900"));
    }

    // The balance question: equal passes, one cent more asks; No keeps the dialog open with
    // the focus on the percentage, Yes saves. Then an amount that is not a number.
    void settlementAmountChecks_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<bool>("saved");
        // The question both plan and fact ask before saving an amount over the open one.
        const QString ask = QStringLiteral("计划结算金额不能大于计划结余(并且不能为负数)。是否还是要增加?");
        for (const char* dlg : {"plan", "fact"}) {
            const QByteArray n(dlg);
            // Answer 0 scripts no reply, for rows where no question is expected.
            QTest::newRow(n + " equal to the open amount") << dlg << "7000.01" << 0 << QStringList() << true;
            QTest::newRow(n + " one cent more, No") << dlg << "7000.02" << int(Msg::No) << QStringList{ask} << false;
            QTest::newRow(n + " one cent more, Yes") << dlg << "7000.02" << int(Msg::Yes) << QStringList{ask} << true;
            QTest::newRow(n + " negative, Yes") << dlg << "-5" << int(Msg::Yes) << QStringList{ask} << true;
            // Two points are refused with the bad-amount text before any question.
            QTest::newRow(n + " two points") << dlg << "1.2.3" << 0 << QStringList{AmountRules::badAmountText()} << false;
            // 12.34567 is saved, and is checked below as 12.3457.
            QTest::newRow(n + " fifth decimal") << dlg << "12.34567" << 0 << QStringList() << true;
            // 10^15 exceeds the open amount, so the question comes first. After Yes, the amount is
            // still refused as not storable and nothing is saved.
            QTest::newRow(n + " 10^15") << dlg << "1000000000000000" << int(Msg::Yes) << QStringList{ask, AmountRules::badAmountText()} << false;
        }
        QTest::newRow("plan empty amount") << "plan" << "" << 0 << QStringList{"请填入计划结算金额!"} << false;
        QTest::newRow("fact empty amount") << "fact" << "" << 0 << QStringList{"请填入结算金额!"} << false;
    }
    void settlementAmountChecks()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, amount);
        QFETCH(int, answer);
        QFETCH(QStringList, messages);
        QFETCH(bool, saved);
        EditorScene scene(gridCols(dialog), 0);
        Fixture& fx = scene.fx;
        ListGrid& grid = scene.grid;
        // Scripts the reply to the balance question.
        if (answer) fx.msgs().answer(answer);
        openDialog(dialog, &grid, Flag, -1, [&](QDialog* d) {
            fillRequired(d, dialog);
            child<QLineEdit>(d, "Text3")->setText(amount);
            click(d, "Command1");
            // After No, focus is on the percentage box.
            if (answer == Msg::No) QCOMPARE(QApplication::focusWidget(), child<QComboBox>(d, "Combo3"));
        }, false, QStringLiteral("7000.01"));
        QCOMPARE(fx.msgs().texts(), messages);
        QCOMPARE(rowCount(table(dialog)), saved ? 1 : 0);
        QCOMPARE(grid.rows(), saved ? 2 : 1);
        if (saved) {
            // An amount keeps four decimal places on either database.
            QCOMPARE(Db::scalar(QStringLiteral("SELECT Balance_Money FROM ") + table(dialog)).toDouble(),
                     std::round(amount.toDouble() * 10000) / 10000);
            // The first data row gets running number 1.
            QCOMPARE(grid.textMatrix(1, 1), QStringLiteral("1"));
        }
    }

    // Reminder days that are not a number are refused even while the box is switched off;
    // the focus then goes to the check box, and the dialog stays open.
    void planReminderDaysRefused()
    {
        EditorScene scene(10, 0);
        Fixture& fx = scene.fx;
        ListGrid& grid = scene.grid;
        openDialog(QStringLiteral("plan"), &grid, Flag, -1, [&](QDialog* d) {
            auto* plan = qobject_cast<frmPactBalancePlan*>(d);
            fillRequired(d, QStringLiteral("plan"));
            // "abc" is typed and then the reminder is unticked; the save is still refused.
            plan->Text6->setText(QStringLiteral("abc"));
            QTest::mouseClick(plan->Check1, Qt::LeftButton);
            click(d, "Command1");
            // Focus goes to the check box, not to Text6, which is disabled here.
            QCOMPARE(QApplication::focusWidget(), plan->Check1);
            QCOMPARE(d->result(), int(QDialog::Rejected));
            // Ticked again with 3.9: stored as 3 and shown as 3.
            QTest::mouseClick(plan->Check1, Qt::LeftButton);
            plan->Text6->setText(QStringLiteral("3.9"));
            click(d, "Command1");
            QCOMPARE(plan->Text6->text(), QStringLiteral("3"));
        });
        // Only the refusal message: the second save raises none.
        QCOMPARE(fx.msgs().texts(), QStringList{"提前天数请输入数值！"});
        QCOMPARE(Db::scalar(QStringLiteral("SELECT TxDay FROM T_PactBalancePlan")).toInt(), 3);
    }

    // The actual settlement: today as the date of a new one, three persons, grid columns.
    void factNewSaved()
    {
        EditorScene scene(12, 0);
        ListGrid& grid = scene.grid;
        openDialog(QStringLiteral("fact"), &grid, Flag, -1, [&](QDialog* d) {
            auto* f = qobject_cast<frmPactBalanceFact*>(d);
            // A new actual settlement starts dated today.
            QCOMPARE(f->DTPicker1->date(), QDate::currentDate());
            QCOMPARE(f->Label8->text(), QStringLiteral("可设置的结算金额不能超过 10000"));
            fillRequired(d, QStringLiteral("fact"));
            f->Combo3->setFocus();
            f->Combo3->setCurrentIndex(1);
            // setCurrentIndex alone does not emit textActivated, so the pick is signalled by hand.
            // Index 1 gives 20%, so the amount becomes 2000.
            emit f->Combo3->textActivated(f->Combo3->currentText());   // an item picked from the list
            QCOMPARE(f->Text3->text(), QStringLiteral("2000"));
            f->Text8->setText(QStringLiteral("对方"));
            f->Text9->setText(QStringLiteral("承办"));
            f->Text10->setText(QStringLiteral("负责"));
            f->Text7->setPlainText(QStringLiteral("备注"));
            click(d, "Command1");
        });
        QCOMPARE(grid.rows(), 2);
        // The date column uses the shared Fmt::date format.
        const QStringList shown = {"现金", "预付款", "10000", "20%", "2000", Fmt::date(QDate::currentDate()), "对方", "承办", "负责", "备注"};
        for (int c = 0; c < shown.size(); ++c) QCOMPARE(grid.textMatrix(1, 2 + c), shown[c]);
        const QSqlRecord r = storedRow(QStringLiteral("T_PactBalanceFact"), grid.textMatrix(1, 0).toInt());
        QCOMPARE(r.value("Balance_YourJSR").toString(), QStringLiteral("对方"));
        QCOMPARE(r.value("Balance_CBR").toString(), QStringLiteral("承办"));
        QCOMPARE(r.value("Balance_Fzr").toString(), QStringLiteral("负责"));
        QCOMPARE(r.value("Balance_AddRen").toString(), QStringLiteral("Admin"));
    }

    // A change without a type stores 0; the remark goes to PactVary_Memo1; a reason with
    // leading blanks is kept as typed.
    void varySaved()
    {
        EditorScene scene(10, 0);
        ListGrid& grid = scene.grid;
        openDialog(QStringLiteral("vary"), &grid, Flag, -1, [&](QDialog* d) {
            auto* v = qobject_cast<frmPactVary*>(d);
            // Four change types, none preselected; saving without one stores 0.
            QCOMPARE(v->Combo1->count(), 4);
            QCOMPARE(v->Combo1->currentIndex(), -1);
            v->Text2->setPlainText(QStringLiteral("  延期"));
            v->Text1->setPlainText(QStringLiteral("说明"));
            v->Text6->setPlainText(QStringLiteral("备注一"));
            click(d, "Command1");
        });
        const QSqlRecord r = storedRow(QStringLiteral("T_PactVary"), grid.textMatrix(1, 0).toInt());
        QCOMPARE(r.value("PactVary_Kind").toInt(), 0);
        // Stored with its leading blanks, unlike execution records, which are trimmed.
        QCOMPARE(r.value("PactVary_Reason").toString(), QStringLiteral("  延期"));
        QCOMPARE(r.value("PactVary_Memo").toString(), QStringLiteral("说明"));
        QCOMPARE(r.value("PactVary_Memo1").toString(), QStringLiteral("备注一"));
        // No type leaves grid column 2 empty.
        QCOMPARE(grid.textMatrix(1, 2), QString());
        QCOMPARE(grid.textMatrix(1, 4), QStringLiteral("说明"));
        QCOMPARE(grid.textMatrix(1, 9), QStringLiteral("备注一"));
    }

    // Execution records are stored trimmed, shown as typed, and an add (not an edit) ends
    // with "新增成功！" after the row is in the grid.
    void execSaved()
    {
        EditorScene scene(6, 0);
        Fixture& fx = scene.fx;
        ListGrid& grid = scene.grid;
        int rowsAtMessage = -1;
        openDialog(QStringLiteral("exec"), &grid, Flag, -1, [&](QDialog* d) {
            auto* e = qobject_cast<frmPactExec*>(d);
            // Padded text: the stored copy is trimmed, and the grid row shows it as typed.
            e->Text2->setPlainText(QStringLiteral("  已发货  "));
            e->Text4->setText(QStringLiteral(" 王五 "));
            click(d, "Command1");
            // Grid size read right after the click, once the success message has been raised.
            rowsAtMessage = grid.rows();
        });
        QCOMPARE(fx.msgs().texts(), QStringList{"新增成功！"});
        // An OK-only box with the question icon.
        QCOMPARE(fx.msgs().requests.last().style, Msg::OkOnly | Msg::Question);
        QCOMPARE(rowsAtMessage, 2);
        QCOMPARE(grid.textMatrix(1, 4), QStringLiteral("  已发货  "));
        const int id = grid.textMatrix(1, 0).toInt();
        QSqlRecord r = storedRow(QStringLiteral("T_PactExec"), id);
        QCOMPARE(r.value("PactExec_Exec").toString(), QStringLiteral("已发货"));
        QCOMPARE(r.value("PactExec_Fzr").toString(), QStringLiteral("王五"));

        fx.msgs().clear();
        // Reopens the same record for editing: tag is its ID, row 1.
        openDialog(QStringLiteral("exec"), &grid, QString::number(id), 1, [&](QDialog* d) {
            // The loaded text is the trimmed stored value.
            QCOMPARE(qobject_cast<frmPactExec*>(d)->Text2->toPlainText(), QStringLiteral("已发货"));
            click(d, "Command1");
        }, true);
        // An edit shows no message and adds no grid row.
        QVERIFY(fx.msgs().texts().isEmpty());
        QCOMPARE(grid.rows(), 2);
    }
};

TKW_TEST_MAIN(TestSubRecords)
#include "test_subrecords.moc"
