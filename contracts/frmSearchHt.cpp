/*
 * Builds the contract search form, collects its entries into one condition set and turns that set
 * into the contract list's filter. The constructor lays out the fields, fills the account combo
 * from the visible users and sets both date ranges to this month so far. conditions() reads every
 * widget as it stands. Command3_Click passes that set to SearchRules::contractFilter, keeps the
 * result as PactListFilter and reloads the main window's contract grid before closing.
 */
#include "frmSearchHt.h"

#include "PagingState.h"
#include "Session.h"
#include "ViewLoaders.h"
#include "frmMain.h"
#include "RunCommand.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>


frmSearchHt::frmSearchHt(QWidget* parent) : AnalysisDialog(parent, QStringLiteral("frmSearchHt"), QStringLiteral("合同查找"))
{
    Frame1 = new QGroupBox(QStringLiteral("组合查找"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Text1 = lineEdit(QStringLiteral("Text1"));
    Text2 = lineEdit(QStringLiteral("Text2"));
    Combo2 = comboBox(QStringLiteral("Combo2"));
    Combo1 = comboBox(QStringLiteral("Combo1"));
    Check2 = new QCheckBox(QStringLiteral("签订日期"), this);
    Check2->setObjectName(QStringLiteral("Check2"));
    Check1 = new QCheckBox(QStringLiteral("按合同起止时间"), this);
    Check1->setObjectName(QStringLiteral("Check1"));
    DTPicker1 = datePicker(QStringLiteral("DTPicker1"));
    DTPicker2 = datePicker(QStringLiteral("DTPicker2"));
    DTPicker3 = datePicker(QStringLiteral("DTPicker3"));
    DTPicker4 = datePicker(QStringLiteral("DTPicker4"));
    Picture1 = dateRange(QStringLiteral("Picture1"), DTPicker1, DTPicker2);
    Picture2 = dateRange(QStringLiteral("Picture2"), DTPicker3, DTPicker4);
    Picture1->hide();
    Picture2->hide();
    Command3 = button(QStringLiteral("Command3"), QStringLiteral("查找(&O)"));
    Command2 = button(QStringLiteral("Command2"), QStringLiteral("取消(&C)"));

    auto* g = new QGridLayout(Frame1);
    int r = 0;
    // Each call puts a right-aligned caption in column 0 and the widget in column 1 of the next
    // row, so the four calls fill rows 0 to 3.
    auto row = [&](const QString& caption, QWidget* w) {
        g->addWidget(new QLabel(caption, Frame1), r, 0, Qt::AlignRight | Qt::AlignVCenter);
        g->addWidget(w, r++, 1);
    };
    row(QStringLiteral("合同名称"), Text1);
    row(QStringLiteral("客户名称"), Text2);
    row(QStringLiteral("业务类型"), Combo2);
    row(QStringLiteral("合同增加人"), Combo1);
    g->addWidget(Check2, r, 0);
    g->addWidget(Picture1, r++, 1);
    g->addWidget(Check1, r, 0);
    g->addWidget(Picture2, r++, 1);
    auto* hint = new QLabel(QStringLiteral("支持模糊查询"), Frame1);
    hint->setStyleSheet(QStringLiteral("color: #0050a0;"));
    g->addWidget(hint, r++, 1);
    // Rows 4 and 5 hold the two checkboxes with their date ranges; each row keeps at least 26
    // pixels whether its range is shown or hidden.
    g->setRowMinimumHeight(4, 26);
    g->setRowMinimumHeight(5, 26);
    m_form->addWidget(Frame1, m_rows[0]++, 0, 1, 4);
    addButtons(Command3, Command2);
    resize(420, height());

    // Window load: ranges from the first of this month to today, the two combos filled and
    // nothing chosen, both ranges off.
    const QDate today = QDate::currentDate();
    const QDate first = SearchRules::firstOfMonth(today);
    DTPicker1->setDate(first);
    DTPicker3->setDate(first);
    DTPicker2->setDate(today);
    DTPicker4->setDate(today);
    Combo1->addItem(QStringLiteral("所有人员"));
    const SqlFilter visible = VisibleUsersFilter(QStringLiteral("Zh"));
    // The account combo lists only the accounts the visible-users filter lets through, ordered by
    // ID, after the all-staff entry.
    QSqlQuery q = Db::exec(QStringLiteral("SELECT Zh FROM T_User WHERE %1 ORDER BY ID").arg(visible.clause), visible.values);
    while (q.next()) Combo1->addItem(q.value(0).toString());
    Combo2->addItems({QStringLiteral("所有业务"), QStringLiteral("收款业务"), QStringLiteral("付款业务"), QStringLiteral("其它")});
    // With index -1 both combos show no text, so conditions() hands back empty strings for them
    // until the user picks an entry.
    Combo1->setCurrentIndex(-1);
    Combo2->setCurrentIndex(-1);

    // A range is shown only while its checkbox is ticked; the pickers keep their dates while
    // hidden.
    connect(Check1, &QCheckBox::toggled, Picture2, &QWidget::setVisible);
    connect(Check2, &QCheckBox::toggled, Picture1, &QWidget::setVisible);
    connect(Command3, &QPushButton::clicked, this, Guarded(this, [this] { Command3_Click(); }));
    connect(Command2, &QPushButton::clicked, this, &QDialog::reject);
    installKeyHandling();
}

SearchRules::ContractSearch frmSearchHt::conditions() const
{
    // The date pickers are read even when their checkbox is off, together with the flags that say
    // whether each range counts.
    SearchRules::ContractSearch s;
    s.name = Text1->text();
    s.customer = Text2->text();
    s.businessType = Combo2->currentText();
    s.account = Combo1->currentText();
    s.signRange = Check2->isChecked();
    s.signFrom = DTPicker1->date();
    s.signTo = DTPicker2->date();
    s.spanRange = Check1->isChecked();
    s.spanFrom = DTPicker3->date();
    s.spanTo = DTPicker4->date();
    return s;
}

void frmSearchHt::Command3_Click()
{
    // Kept as the list's filter, so the pager shows further pages of the same result.
    PactListFilter = SearchRules::contractFilter(conditions());
    // When no grid loader is installed, the filter is still kept and the dialog still closes; only
    // the reload is skipped.
    if (Loaders::FillPactGrid) Loaders::FillPactGrid(PactListFilter, frmMain::instance()->VS1);
    accept();
}
