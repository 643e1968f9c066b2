/*
 * Shows three reminder lists on tabs, for plans, contracts and contact records, either for today
 * or for a chosen date range. GetTx runs the three SearchRules reminder filters through their
 * loaders. Each loader gets its own status label, and the two paged lists also get their own page
 * counter. GetTx then writes each grid's row count into its tab caption. The checkbox and the two
 * date pickers call GetTx again; the spinner only edits the day count in Text1.
 */
#include "frmYwTx.h"

#include "Analysis.h"
#include "AmountRules.h"
#include "ContactServices.h"
#include "EditKeys.h"
#include "ListGrid.h"
#include "PactList.h"
#include "SearchRules.h"
#include "RunCommand.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

frmYwTx::frmYwTx(QWidget* parent) : AnalysisDialog(parent, QStringLiteral("frmYwTx"), QStringLiteral("业务提醒"))
{
    Label1 = label(QStringLiteral("业务提醒,提前"), QStringLiteral("Label1"));
    Text1 = lineEdit(QStringLiteral("Text1"));
    Text1->setText(QStringLiteral("2"));
    Text1->setMaximumWidth(48);
    UpDown1 = new QWidget(this);
    UpDown1->setObjectName(QStringLiteral("UpDown1"));
    auto* spin = new QVBoxLayout(UpDown1);
    spin->setContentsMargins(0, 0, 0, 0);
    spin->setSpacing(0);
    // Both arrow buttons share UpDown1_Click and are told apart by the step they pass: +1 for up,
    // -1 for down.
    for (int step : {1, -1}) {
        auto* b = new QToolButton(UpDown1);
        b->setObjectName(step > 0 ? QStringLiteral("UpDown1_Up") : QStringLiteral("UpDown1_Down"));
        b->setArrowType(step > 0 ? Qt::UpArrow : Qt::DownArrow);
        b->setFixedSize(18, 11);
        spin->addWidget(b);
        connect(b, &QToolButton::clicked, this, [this, step] { UpDown1_Click(step); });
    }
    Label2 = label(QStringLiteral("天"), QStringLiteral("Label2"));
    Check1 = new QCheckBox(QStringLiteral("自定义提前时间段"), this);
    Check1->setObjectName(QStringLiteral("Check1"));
    DTPicker1 = datePicker(QStringLiteral("DTPicker1"));
    DTPicker2 = datePicker(QStringLiteral("DTPicker2"));
    // dateRange also hands back the label placed between the two pickers through Label3, which
    // gets its object name only afterwards.
    Picture1 = dateRange(QStringLiteral("Picture1"), DTPicker1, DTPicker2, &Label3);
    Label3->setObjectName(QStringLiteral("Label3"));
    Picture1->hide();

    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName(QStringLiteral("SSTab1"));
    const char* gridNames[] = {"VS1", "VSFlexGrid1", "VSFlexGrid2"};
    ListGrid* grids[3];
    // One page per list, each holding its grid with its own status label below it, in the order
    // plans, contracts, contact records that GetTx and the tab captions rely on.
    for (int i = 0; i < 3; ++i) {
        auto* page = new QWidget(SSTab1);
        auto* pl = new QVBoxLayout(page);
        pl->setContentsMargins(4, 4, 4, 4);
        grids[i] = new ListGrid(page);
        grids[i]->setObjectName(QString::fromLatin1(gridNames[i]));
        Status[i] = new QLabel(page);
        Status[i]->setObjectName(QStringLiteral("LabelStatus%1").arg(i));
        pl->addWidget(grids[i], 1);
        pl->addWidget(Status[i]);
        SSTab1->addTab(page, QString());
    }
    VS1 = grids[0];
    VSFlexGrid1 = grids[1];
    VSFlexGrid2 = grids[2];
    Command1 = button(QStringLiteral("Command1"), QStringLiteral("退出(&E)"));

    auto* top = new QHBoxLayout;
    top->addWidget(Label1);
    top->addWidget(Text1);
    top->addWidget(UpDown1);
    top->addWidget(Label2);
    top->addSpacing(16);
    top->addWidget(Check1);
    top->addWidget(Picture1);
    top->addStretch();
    m_form->addLayout(top, 0, 0);
    m_form->addWidget(SSTab1, 1, 0);
    auto* foot = new QHBoxLayout;
    foot->addStretch();
    foot->addWidget(Command1);
    m_form->addLayout(foot, 2, 0);
    resize(900, 520);

    // The day count: only digits; Enter moves on.
    EditKeys::install(this, {Text1}, EditKeys::Enter::AlsoReachesControl);
    EditKeys::digitsOnly(Text1, false);
    connect(Check1, &QCheckBox::clicked, this, Guarded(this, [this] { Check1_Click(); }));
    connect(DTPicker1, &QDateEdit::dateChanged, this, Guarded(this, [this] { DTPicker_Change(); }));
    connect(DTPicker2, &QDateEdit::dateChanged, this, Guarded(this, [this] { DTPicker_Change(); }));
    connect(Command1, &QPushButton::clicked, this, &QDialog::reject);

    // Window load: today's reminders; the range the box switches to is set without counting
    // as a change of the pickers.
    const QDate today = QDate::currentDate();
    GetTx(0, today, today);
    // The blockers last until the end of the constructor, so the two setDate calls do not fire
    // DTPicker_Change and reload today's lists in range mode.
    const QSignalBlocker b1(DTPicker1), b2(DTPicker2);
    DTPicker1->setDate(today);
    DTPicker2->setDate(today.addDays(30));
}

void frmYwTx::GetTx(int mode, const QDate& from, const QDate& to)
{
    const bool range = mode != 0;
    const QDate today = QDate::currentDate();
    // The plan list gets a status label but no page counter.
    PageView plans;
    plans.status = Status[0];
    Analysis::fill(Analysis::List::Plan, VS1, SearchRules::reminderPlanFilter(range, today, from, to), plans);
    PageView pacts;
    pacts.page = &m_pactPage;
    pacts.status = Status[1];
    FillPactGrid(SearchRules::reminderContractFilter(range, today, from, to), VSFlexGrid1, pacts);
    PageView contacts;
    contacts.page = &m_contactPage;
    contacts.status = Status[2];
    FillContactRecordGrid(VSFlexGrid2, SearchRules::reminderContactFilter(range, today, from, to), contacts);

    // A grid's first row is its header, so a header plus 5 rows reports 5, and the max keeps an
    // empty grid at 0; only rows loaded into the grid are counted.
    auto count = [](const ListGrid* g) { return QString::number(std::max(0, g->rows() - 1)); };
    SSTab1->setTabText(0, QStringLiteral("合同结算计划提醒(") + count(VS1) + QLatin1Char(')'));
    SSTab1->setTabText(1, QStringLiteral("合同到期提醒(") + count(VSFlexGrid1) + QLatin1Char(')'));
    SSTab1->setTabText(2, QStringLiteral("客户交流备忘提醒(") + count(VSFlexGrid2) + QLatin1Char(')'));
}

void frmYwTx::Check1_Click()
{
    Picture1->setVisible(Check1->isChecked());
    // Ticking switches to the range in the pickers at once; unticking returns to today's lists
    // with mode 0.
    if (Check1->isChecked()) GetTx(1, DTPicker1->date(), DTPicker2->date());
    else GetTx(0, QDate(), QDate());
}

void frmYwTx::DTPicker_Change()
{
    // A change to either picker reloads with the full range, so moving only the start date also
    // refreshes all three tabs.
    GetTx(1, DTPicker1->date(), DTPicker2->date());
}

void frmYwTx::UpDown1_Click(int step)
{
    // The box holds a number of at least 1; an empty box counts as 0.
    const AmountRules::Decimal d = AmountRules::leadingNumber(Text1->text());
    // The leading number is floored before the step is added: "2" with the down arrow gives 1, and
    // pressing down again gives 0, which is written as 1.
    const long long v = static_cast<long long>(std::floor(d.text().toDouble())) + step;
    Text1->setText(QString::number(v < 1 ? 1 : v));
}
