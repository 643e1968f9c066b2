/*
 * Builds the entry dialogs for plan and settlement sub-records on one form base. AnalysisDialog
 * creates named child controls and lays them out in two label/control column pairs, each pair with
 * its own row counter, with the buttons below the longer pair. SubRecordDialog takes a request
 * (tag, grid, row), loads the stored record when modifying, saves through AnalysisStore and writes
 * the saved cells back into the caller's grid. SettlementDialog adds the style and kind combos,
 * the read-only totals, and a percentage combo and amount box that AmountRules keeps in step. Its
 * prepare must run before checkCommon and store, since it sets Tag and fills the controls they
 * read.
 */
#include "AnalysisDialogs.h"

#include "AmountRules.h"
#include "AnalysisStore.h"
#include "Db.h"
#include "EditKeys.h"
#include "Fmt.h"
#include "ListGrid.h"
#include "Mod_DataManager.h"
#include "MsgService.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlRecord>

// ---------------------------------------------------------------------------------------

AnalysisDialog::AnalysisDialog(QWidget* parent, const QString& name, const QString& caption) : QDialog(parent)
{
    setObjectName(name);
    setWindowTitle(caption);
    // Closing only hides the dialog; the object lives on until its parent deletes it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    m_form = new QGridLayout(this);
    m_form->setHorizontalSpacing(8);
    m_form->setVerticalSpacing(6);
}

void AnalysisDialog::installKeyHandling()
{
    EditKeys::install(this, EditKeys::Enter::AlsoReachesControl);
    // Only combos that already exist get the filter, so this must be called after every combo has
    // been built.
    for (QComboBox* combo : findChildren<QComboBox*>()) combo->installEventFilter(this);
}

void AnalysisDialog::focusOrder(const QList<QWidget*>& controls)
{
    // Each control tabs to the next one in list order; a list of zero or one control changes
    // nothing.
    for (int i = 1; i < controls.size(); ++i) setTabOrder(controls[i - 1], controls[i]);
}

bool AnalysisDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut) {
        // Leaving a combo that takes typing counts as choosing what it shows.
        auto* combo = qobject_cast<QComboBox*>(watched);
        // Slots on textActivated, such as percentToAmount, then also run when a percentage is
        // typed and the user tabs away without pressing Enter.
        if (combo && combo->isEditable()) emit combo->textActivated(combo->currentText());
    }
    // Returning false lets the focus-out event go on to the combo as usual.
    return false;
}

QLineEdit* AnalysisDialog::lineEdit(const QString& name, int maxLength)
{
    auto* e = new QLineEdit(this);
    e->setObjectName(name);
    // A limit of zero or below leaves the line edit's own default limit in place.
    if (maxLength > 0) e->setMaxLength(maxLength);
    return e;
}

QPlainTextEdit* AnalysisDialog::textArea(const QString& name, int maxLength)
{
    auto* e = new QPlainTextEdit(this);
    e->setObjectName(name);
    e->setTabChangesFocus(true);
    e->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    e->setFixedHeight(60);
    if (maxLength > 0) {
        // The plain text edit has no length limit of its own, so the text is cut back after each
        // change. For example, with a limit of 5, pasting "abcdefg" leaves "abcde". The
        // textChanged that setPlainText raises returns early, because the text now fits.
        connect(e, &QPlainTextEdit::textChanged, e, [e, maxLength] {
            const QString t = e->toPlainText();
            if (t.size() <= maxLength) return;
            e->setPlainText(t.left(maxLength));
            // setPlainText puts the cursor at the start, so it is moved back to the end to let
            // typing continue.
            e->moveCursor(QTextCursor::End);
        });
    }
    return e;
}

QComboBox* AnalysisDialog::comboBox(const QString& name, bool editable)
{
    auto* c = new QComboBox(this);
    c->setObjectName(name);
    c->setEditable(editable);
    // Typed text stays as edit text and never becomes a list item.
    if (editable) c->setInsertPolicy(QComboBox::NoInsert);
    return c;
}

QDateEdit* AnalysisDialog::datePicker(const QString& name)
{
    auto* d = new QDateEdit(QDate::currentDate(), this);
    d->setObjectName(name);
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("yyyy/M/d"));
    return d;
}

QPushButton* AnalysisDialog::button(const QString& name, const QString& caption)
{
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    // With auto-default off, Enter in a field does not press this button.
    b->setAutoDefault(false);
    return b;
}

QLabel* AnalysisDialog::label(const QString& text, const QString& name)
{
    auto* l = new QLabel(text, this);
    if (!name.isEmpty()) l->setObjectName(name);
    return l;
}

QWidget* AnalysisDialog::dateRange(const QString& name, QDateEdit* from, QDateEdit* to, QLabel** between)
{
    auto* p = new QWidget(this);
    p->setObjectName(name);
    auto* l = new QHBoxLayout(p);
    l->setContentsMargins(0, 0, 0, 0);
    // The two pickers stretch equally on either side of this label; a non-null between receives
    // the label.
    QLabel* mid = label(QStringLiteral("至"));
    l->addWidget(from, 1);
    l->addWidget(mid);
    l->addWidget(to, 1);
    if (between) *between = mid;
    return p;
}

void AnalysisDialog::optionPair(QRadioButton* (&options)[2], const QString& allCaption)
{
    const QString captions[2] = {allCaption, QStringLiteral("输入查询条件(支持模糊查询)")};
    for (int i = 0; i < 2; ++i) {
        options[i] = new QRadioButton(captions[i], this);
        options[i]->setObjectName(QStringLiteral("Option1_%1").arg(i));
        // Both options take one row each in pair 0 and span its label and control columns.
        m_form->addWidget(options[i], m_rows[0]++, 0, 1, 2);
    }
    // The second option (a typed, fuzzy condition) starts checked.
    options[1]->setChecked(true);
}

void AnalysisDialog::addRow(const QString& caption, QWidget* control, int pair, int columnSpan)
{
    // Each pair keeps its own counter, so pairs fill independently. Pair 1 puts its label in
    // column 2 and its control in column 3. An empty caption leaves the label cell empty.
    const int r = m_rows[pair]++;
    if (!caption.isEmpty()) m_form->addWidget(label(caption), r, pair * 2, Qt::AlignRight | Qt::AlignVCenter);
    m_form->addWidget(control, r, pair * 2 + 1, 1, columnSpan);
}

void AnalysisDialog::addButtons(QPushButton* ok, QPushButton* cancel)
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    // The buttons go on the first row below the longer pair and span all four columns.
    m_form->addLayout(row, std::max(m_rows[0], m_rows[1]), 0, 1, 4);
}

void AnalysisDialog::acceptOnlyNumberKeys(QWidget* control)
{
    EditKeys::digitsOnly(control, true);
}

// ---------------------------------------------------------------------------------------

SubRecordDialog::SubRecordDialog(QWidget* parent, const QString& name, const QString& caption, const QString& modifyCaption)
    : AnalysisDialog(parent, name, caption), m_modifyCaption(modifyCaption)
{
}

void SubRecordDialog::addOkCancel()
{
    // Made after the fields, so they come last in the focus order.
    Command1 = button(QStringLiteral("Command1"), QStringLiteral("确定(&O)"));
    Command2 = button(QStringLiteral("Command2"), QStringLiteral("取消(&C)"));
    // Only Cancel is wired here; Command1 is left for each subclass to connect.
    connect(Command2, &QPushButton::clicked, this, &QDialog::reject);
    addButtons(Command1, Command2);
}

QSqlRecord SubRecordDialog::takeRequest(const SubRecordDialogs::Request& r, const QString& table)
{
    // Tag, grid and row are kept for store and writeBack.
    if (r.isModify()) setWindowTitle(r.caption);
    Tag = r.tag;
    m_grid = r.grid;
    m_row = r.row;
    // A new record gets an empty QSqlRecord, which prepare reads as "keep the defaults".
    return isModify() ? AnalysisStore::load(table, r.tag) : QSqlRecord();
}

void SubRecordDialog::writeBack(int id, const QStringList& dataCells)
{
    if (!m_grid) return;
    if (isModify()) {
        // A row outside the grid is skipped without a message.
        if (m_row < 0 || m_row >= m_grid->rows()) return;
        // Data cells start at column 2, after the ID and the running number.
        for (int i = 0; i < dataCells.size(); ++i) m_grid->setTextMatrix(m_row, 2 + i, dataCells[i]);
        return;
    }
    // The running number is the row count before the append, rows marked deleted included.
    m_grid->addRow(QStringList{QString::number(id), QString::number(m_grid->rows())} + dataCells);
}

int SubRecordDialog::store(const QString& table, const QStringList& columns, const QVariantList& values,
                           const QString& notFoundText)
{
    // An id of 0 means the save failed; the message is shown and 0 is still returned to the
    // caller.
    const int id = AnalysisStore::save(table, isModify(), Tag, columns, values);
    if (id == 0) Msg::box(notFoundText, Msg::OkOnly | Msg::Critical, QString(), this);
    return id;
}

// ---------------------------------------------------------------------------------------

SettlementDialog::SettlementDialog(QWidget* parent, const QString& name, const QString& caption,
                                   const QString& modifyCaption, const QString& sumCaption, const QString& openCaption,
                                   const QString& ratioCaption, const QString& hintName, int remarkLimit)
    : SubRecordDialog(parent, name, caption, modifyCaption)
{
    Combo1 = comboBox(QStringLiteral("Combo1"));
    Combo2 = comboBox(QStringLiteral("Combo2"));
    Text1 = lineEdit(QStringLiteral("Text1"));
    Text2 = lineEdit(QStringLiteral("Text2"));
    Text5 = lineEdit(QStringLiteral("Text5"));
    // The three total boxes are display-only; prepare fills them from the request.
    for (QLineEdit* e : {Text1, Text2, Text5}) e->setEnabled(false);
    Combo3 = comboBox(QStringLiteral("Combo3"), true);
    Text3 = lineEdit(QStringLiteral("Text3"), 100);
    DTPicker1 = datePicker(QStringLiteral("DTPicker1"));
    Text7 = textArea(QStringLiteral("Text7"), remarkLimit);
    // prepare replaces this text with the same words followed by the open amount.
    Hint = label(QStringLiteral("可设置的结算金额不能超过"), hintName);
    Hint->setStyleSheet(QStringLiteral("color: #c00000;"));
    addRow(QStringLiteral("结算方式"), Combo1, 0);
    addRow(QStringLiteral("结算性质"), Combo2, 1);
    addRow(QStringLiteral("合同总金额"), Text1, 0);
    addRow(sumCaption, Text2, 1);
    addRow(openCaption, Text5, 0);
    // The percentage combo and its "%" sign share one form cell.
    auto* ratio = new QWidget(this);
    auto* rl = new QHBoxLayout(ratio);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->addWidget(Combo3, 1);
    rl->addWidget(label(QStringLiteral("%")));
    addRow(ratioCaption, ratio, 1);
    addRow(QStringLiteral("结算金额"), Text3, 0);

    acceptOnlyNumberKeys(Text3);
    acceptOnlyNumberKeys(Combo3);
    // Choosing or leaving the percentage sets the amount. The amount's textChanged then rewrites
    // the percentage from that amount. This does not loop, because setEditText does not emit
    // textActivated.
    connect(Combo3, &QComboBox::textActivated, this, [this] { percentToAmount(); });
    connect(Text3, &QLineEdit::textChanged, this, [this] { amountToPercent(); });
}

void SettlementDialog::percentToAmount()
{
    const QString amount = AmountRules::percentToAmount(Text1->text(), Combo3->currentText());
    if (!amount.isEmpty()) Text3->setText(amount);
}

void SettlementDialog::amountToPercent()
{
    const QString pct = AmountRules::amountToPercent(Text1->text(), Text3->text());
    if (!pct.isEmpty()) Combo3->setEditText(pct);
}

QSqlRecord SettlementDialog::prepare(const SubRecordDialogs::Request& r, const QString& table)
{
    const QSqlRecord rec = takeRequest(r, table);
    // When modifying, the stored style and kind ids are passed in; a new record passes 0.
    FillDictCombo(25, rec.isEmpty() ? 0 : rec.value(QStringLiteral("Balance_Style")).toInt(), Combo1);
    FillDictCombo(26, rec.isEmpty() ? 0 : rec.value(QStringLiteral("Balance_Kind")).toInt(), Combo2);
    Text1->setText(r.total);
    Text2->setText(r.sum);
    Text5->setText(r.open);
    Hint->setText(QStringLiteral("可设置的结算金额不能超过 ") + r.open);
    for (int p = 10; p <= 100; p += 10) Combo3->addItem(QString::number(p));
    // No item is chosen and the edit text is empty, so a new record starts without a percentage.
    Combo3->setCurrentIndex(-1);
    Combo3->setEditText(QString());
    if (!rec.isEmpty()) {
        // The percentage is set before the amount, and the amount's textChanged then recomputes
        // it. The shown percentage therefore follows the stored amount, and a null amount shows as
        // 0.
        Combo3->setEditText(Fmt::cell(rec.value(QStringLiteral("Balance_Bl"))));
        const QVariant money = rec.value(QStringLiteral("Balance_Money"));
        Text3->setText(money.isNull() ? QStringLiteral("0") : Fmt::money(money));
    }
    return rec;
}

// The checks run in a fixed order: style, kind, the balance question, an empty amount, then a
// storable amount. The first failure shows its message and returns false.
bool SettlementDialog::checkCommon(const QString& missingAmountText, bool focusAmountWhenMissing)
{
    const int style = Msg::OkOnly | Msg::Critical;
    if (Combo1->currentText().isEmpty()) {
        Msg::box(QStringLiteral("结算方式不能为空。"), style, QString(), this);
        return false;
    }
    if (Combo2->currentText().isEmpty()) {
        Msg::box(QStringLiteral("结算性质不能为空。"), style, QString(), this);
        return false;
    }
    if (AmountRules::needsBalanceQuestion(Text5->text(), Text3->text())) {
        if (Msg::box(QStringLiteral("计划结算金额不能大于计划结余(并且不能为负数)。是否还是要增加?"),
                     Msg::YesNo | Msg::Critical, QString(), this) != Msg::Yes) {
            // Answering No returns focus to the percentage so it can be changed.
            Combo3->setFocus();
            return false;
        }
    }
    if (Text3->text().isEmpty()) {
        Msg::box(missingAmountText, style, QString(), this);
        if (focusAmountWhenMissing) Text3->setFocus();
        return false;
    }
    // An amount the database cannot hold as one ("1.2.3", pasted letters) is refused.
    if (!AmountRules::isStorableAmount(Text3->text())) {
        Msg::box(AmountRules::badAmountText(), style, QString(), this);
        Text3->setFocus();
        return false;
    }
    return true;
}

// An empty QVariant, when no item is chosen, converts to 0.
int SettlementDialog::styleId() const { return Combo1->currentData().toInt(); }
int SettlementDialog::kindId() const { return Combo2->currentData().toInt(); }

double SettlementDialog::ratio() const
{
    // The number is read the way leadingNumber reads text, so "25%" gives 25 and "1 5" gives 15;
    // unreadable text gives 0.
    return AmountRules::leadingNumber(Combo3->currentText()).text().toDouble();
}

QVariant SettlementDialog::amount() const
{
    // Held to the places the amount column keeps, so both databases store the same amount.
    return Db::moneyValue(Text3->text());
}

QStringList SettlementDialog::amountCells() const
{
    // These are the cells for writeBack in grid order from column 2: style, kind, contract total,
    // the percentage with "%", then the amount.
    return {Combo1->currentText(), Combo2->currentText(), Text1->text(), Combo3->currentText() + QLatin1Char('%'), Text3->text()};
}
