/*
 * Fills the grids and the combo of the mass-mail windows from MailStore queries, and asks before a
 * row is deleted. Each grid filler first resets its grid to a single header row through resetGrid,
 * then adds one row per record between beginUpdate and endUpdate. Data rows therefore start at row
 * 1, which is why check boxes are set at i + 1.
 */
#include "MailLoaders.h"
#include "ListGrid.h"
#include "MailHtml.h"
#include "MailRules.h"
#include "MailStore.h"
#include "MsgService.h"
#include "RunCommand.h"

#include <QComboBox>
#include <QStyledItemDelegate>

namespace {

// The check boxes of these lists show a stored state; only the buttons change it.
class ShownChecks : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    bool editorEvent(QEvent*, QAbstractItemModel*, const QStyleOptionViewItem&, const QModelIndex&) override
    {
        // Returning false for every event means a click never toggles a check box; the state shown
        // is only what setFlag wrote.
        return false;
    }
};

// Header row only, with its texts and widths in twips (-1: the grid's default width).
void resetGrid(ListGrid* grid, const QStringList& headers, const QList<int>& widths)
{
    // The delegate is installed once per grid: this check keeps each reload from putting another
    // delegate on it.
    if (!dynamic_cast<ShownChecks*>(grid->itemDelegate())) grid->setItemDelegate(new ShownChecks(grid));
    grid->clear();
    grid->setCols(int(headers.size()));
    grid->setRows(1);
    grid->setFixedRows(1);
    grid->setRowHeightTwips(280);
    for (int c = 0; c < headers.size(); ++c) {
        grid->setTextMatrix(0, c, headers.at(c));
        // A missing or negative width keeps the grid's default; the ID column passes -1.
        if (widths.value(c, -1) >= 0) grid->setColWidth(c, widths.at(c));
    }
}

void setFlag(ListGrid* grid, int row, int col, bool on)
{
    grid->setCellCheckable(row, col, true);
    grid->setCellChecked(row, col, on);
}

}

void FillSmtpGrid(ListGrid* grid)
{
    const QList<SmtpAccount> accounts = VisibleSmtpAccounts();
    resetGrid(grid, {"ID", "启用", "邮箱地址", "用户名", "密码", "SMTP", "端口", "验证结果", "间隔轮循数"},
              {-1, 500, 1500, 1400, 1400, 1400, 500, 800, 1200});
    grid->beginUpdate();
    for (const SmtpAccount& a : accounts)
        grid->addRow({QString::number(a.id), QString(), a.email, a.username, QString(), a.smtp, a.port, a.isok,
                      QString::number(a.sl)});
    // Column 1 shows the enabled flag, and any nonzero isqy counts as on.
    for (int i = 0; i < accounts.size(); ++i) setFlag(grid, i + 1, 1, accounts.at(i).isqy != 0);
    grid->endUpdate();
}

void FillSenderCombo(QComboBox* combo)
{
    for (const SenderName& n : OwnSenderNames()) combo->addItem(n.fjr);
}

void FillSenderGrid(ListGrid* grid, QComboBox* senderCombo)
{
    const QList<SenderName> names = VisibleSenderNames();
    resetGrid(grid, {"ID", "发件人"}, {-1, 2000});
    if (senderCombo) senderCombo->clear();
    grid->beginUpdate();
    for (const SenderName& n : names) grid->addRow({QString::number(n.id), n.fjr});
    grid->endUpdate();
}

void FillSendTaskGrid(ListGrid* grid)
{
    const QList<TaskRow> tasks = VisibleTaskRows();
    resetGrid(grid, {"ID", "序号", "邮件主题", "发送完成", "邮件总数", "成功数", "失败数", "操作者", "保存", "操作时间"},
              {-1, 500, 2000, 800, 800, 700, 700, 1000, 500, 1800});
    grid->beginUpdate();
    for (int i = 0; i < tasks.size(); ++i) {
        const TaskRow& r = tasks.at(i);
        // The 序号 column numbers rows from 1 in list order, independent of the ID. The two flag
        // columns get empty text here and their check boxes just below.
        grid->addRow({QString::number(r.task.id), QString::number(i + 1), r.task.title, QString(),
                      QString::number(RecipientCount(r.task.reciveuser)), QString::number(r.succeeded),
                      QString::number(r.failedCount), r.task.addren, QString(), r.addtime});
        setFlag(grid, i + 1, 3, r.task.issendsuccess);
        setFlag(grid, i + 1, 8, r.task.iskhjl);
    }
    grid->endUpdate();
}

QString SendTaskDetails(int taskId)
{
    QString log;
    // Each log line starts with CR LF, so the lines follow the rule directly. A task without log
    // rows gives an empty log.
    for (const LogLine& l : TaskLog(taskId))
        log += QStringLiteral("\r\n发送至:") + l.address + (l.sent ? QStringLiteral(" 发送成功。") : QStringLiteral(" 发送失败。"));
    const std::optional<MailTask> task = ReadMailTask(taskId);
    // Without a task row, only the log lines are returned.
    if (!task) return log;
    // A copy is taken because CleanMailHtml writes its result back into its argument.
    QString body = task->content;
    return QStringLiteral("邮件主题：") + task->title + QStringLiteral("\r\n邮件正文:") + CleanMailHtml(body)
           + QStringLiteral("\r\n") + QString(22, QChar(0x2014)) + log;
}

int ConfirmDeleteRow(ListGrid* grid, QWidget* parent)
{
    if (grid->dataRows() < 1) return 0;
    if (!HasGridSelection(grid)) {
        Msg::box(QStringLiteral("请选择要删除的记录。"), Msg::Critical, QString(), parent);
        return 0;
    }
    if (Msg::box(QStringLiteral("确定删除已选择的记录吗？"), Msg::YesNo, QString(), parent) != Msg::Yes) return 0;
    // The ID comes from column 0 of the current row. Text that is not a number gives 0, the same
    // value as when nothing is confirmed.
    return grid->textMatrix(grid->row(), 0).toInt();
}
