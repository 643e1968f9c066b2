/*
 * Offers a one-field search over the analysis view selected in the main window, and reloads that
 * view's grid with the result. prepareFor fills the field combo from the view's SearchRules entry.
 * Combo1_Click swaps the shared slot between the text box and the date range to suit the chosen
 * field. Command2_Click either reloads the whole list or builds a filter from the chosen field,
 * the text and the two dates.
 */
#include "frmSearchJS.h"

#include "Analysis.h"
#include "MsgService.h"
#include "SearchRules.h"
#include "frmMain.h"
#include "RunCommand.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedLayout>

namespace {
// The loader of each analysis view.
Analysis::List listOf(const QString& key)
{
    // Each of these three keys maps to its own list; any other key falls back to the plan list.
    if (key == QLatin1String("allHTjsmx")) return Analysis::List::Fact;
    if (key == QLatin1String("allHTbgnr")) return Analysis::List::Vary;
    if (key == QLatin1String("allHTzxqk")) return Analysis::List::Exec;
    return Analysis::List::Plan;
}
}

frmSearchJS::frmSearchJS(QWidget* parent) : AnalysisDialog(parent, QStringLiteral("frmSearchJS"), QStringLiteral("查找结算计划信息"))
{
    optionPair(Option1, QStringLiteral("显示所有合同结算计划信息"));
    Combo1 = comboBox(QStringLiteral("Combo1"));
    List1 = new QListWidget(this);
    List1->setObjectName(QStringLiteral("List1"));
    List1->hide();
    Text1 = lineEdit(QStringLiteral("Text1"));
    DTPicker1 = datePicker(QStringLiteral("DTPicker1"));
    DTPicker2 = datePicker(QStringLiteral("DTPicker2"));
    Picture1 = dateRange(QStringLiteral("Picture1"), DTPicker1, DTPicker2);
    Command2 = button(QStringLiteral("Command2"), QStringLiteral("确定(&O)"));
    Command3 = button(QStringLiteral("Command3"), QStringLiteral("取消(&C)"));

    // The text box and the date range share one place; the field choice brings one forward.
    auto* place = new QWidget(this);
    auto* stack = new QStackedLayout(place);
    // StackAll keeps both widgets in the layout; the visibility and raise() calls in Combo1_Click
    // decide which one shows.
    stack->setStackingMode(QStackedLayout::StackAll);
    stack->addWidget(Text1);
    stack->addWidget(Picture1);
    Picture1->hide();

    addRow(QString(), Combo1);
    addRow(QString(), place);
    addButtons(Command2, Command3);
    resize(420, height());

    // Window load: the range runs from the first of this month to today.
    const QDate today = QDate::currentDate();
    DTPicker1->setDate(SearchRules::firstOfMonth(today));
    DTPicker2->setDate(today);

    // The search text is what a user types first, not the option buttons above it.
    Text1->setFocus();

    connect(Combo1, &QComboBox::currentIndexChanged, this, &frmSearchJS::Combo1_Click);
    connect(Command2, &QPushButton::clicked, this, Guarded(this, [this] { Command2_Click(); }));
    connect(Command3, &QPushButton::clicked, this, &QDialog::reject);
}

bool frmSearchJS::prepareFor(const QString& viewKey)
{
    const SearchRules::AnalysisSearch* s = SearchRules::analysisSearch(viewKey);
    if (!s) return false;
    Option1[0]->setText(QString::fromUtf8(s->allCaption));
    // The combo and the hidden list are filled in step, so row i of List1 holds the column of
    // caption i.
    for (const SearchRules::AnalysisField& f : s->fields) {
        Combo1->addItem(QString::fromUtf8(f.caption));
        List1->addItem(QString::fromLatin1(f.column));
    }
    // The first addItem already moves the index from -1 to 0 and emits currentIndexChanged, so
    // Combo1_Click has set up the slot for the first field by now.
    Combo1->setCurrentIndex(0);
    return true;
}

void frmSearchJS::Combo1_Click()
{
    const bool date = SearchRules::isDateCaption(Combo1->currentText());
    Picture1->setVisible(date);
    Text1->setVisible(!date);
    (date ? Picture1 : static_cast<QWidget*>(Text1))->raise();
}

void frmSearchJS::Command2_Click()
{
    frmMain* main = frmMain::instance();
    // The key is read again from the main window at click time, not taken from the key prepareFor
    // was given.
    const QString key = main->selectedKey();
    const SearchRules::AnalysisSearch* s = SearchRules::analysisSearch(key);
    if (!s) {
        accept();
        return;
    }
    if (Option1[0]->isChecked()) {
        // "1=1" matches every row, so the show-all option reloads the whole list.
        Analysis::fillForMain(listOf(key), main->VS1, SqlFilter(QStringLiteral("1=1")));
        accept();
        return;
    }
    const int i = Combo1->currentIndex();
    // An empty combo gives index -1, which is refused with a message and leaves the dialog open.
    if (i < 0 || i > 2) {
        Msg::box(QStringLiteral("请选择查询字段。"), Msg::OkOnly | Msg::Critical, QString(), this);
        return;
    }
    const SearchRules::AnalysisField& field = s->fields[i];
    // Only a text field needs search text; a date field goes through on the two pickers alone.
    if (!field.isDate && Text1->text().isEmpty()) {
        Msg::box(QStringLiteral("查询内容不能为空。"), Msg::OkOnly | Msg::Critical, QString(), this);
        return;
    }
    Analysis::fillForMain(listOf(key), main->VS1,
                          SearchRules::analysisFilter(field, Text1->text(), DTPicker1->date(), DTPicker2->date()));
    accept();
}
