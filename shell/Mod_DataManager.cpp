/*
 * Fills combo boxes from query rows, hands out new IDs and exports the main window's grid. Both
 * fill functions run a query and pass it to fillCombo, which appends each row's text column with
 * its ID as item data. The export asks for a save path, starting in the last export folder, writes
 * the grid and remembers the folder only when the write succeeds.
 */
#include "Mod_DataManager.h"
#include "Db.h"
#include "ListGrid.h"
#include "Mod_Main.h"
#include "MsgService.h"
#include "Session.h"
#include "frmMain.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>

namespace {
void fillCombo(QSqlQuery q, const QString& textColumn, int selectId, QComboBox* combo)
{
    const int idCol = q.record().indexOf(QStringLiteral("ID"));
    const int textCol = q.record().indexOf(textColumn);
    // Adding to an empty combo would select the first item; the selection stays as it was
    // unless an item matches.
    const int before = combo->currentIndex();
    int chosen = before;
    while (q.next()) {
        const int id = q.value(idCol).toInt();
        combo->addItem(q.value(textCol).toString(), id);
        // With several matching rows the last one is selected. Example: an empty combo (index -1),
        // rows with IDs 3 and 5 and selectId 5 give chosen = 1.
        if (id == selectId) chosen = combo->count() - 1;
    }
    combo->setCurrentIndex(chosen);
}
}

void FillDictCombo(int group, int selectId, QComboBox* combo)
{
    fillCombo(Db::exec(QStringLiteral("select * from T_DataDictionary where upid = ? order by id"), {group}),
              QStringLiteral("mc"), selectId, combo);
}

void FillPactKindCombo(int selectId, QComboBox* combo)
{
    const SqlDialect d = SqlDialect::of(Db::connection());
    // The account comparison comes from the connection's dialect, with UserCode bound to it.
    fillCombo(Db::exec(QStringLiteral("select * from T_PactKind where id in (select PactKind_ID from T_PactKindUser where %1) order by id")
                           .arg(d.equalsNoCase(QStringLiteral("User_ZH"))),
                       {UserCode}),
              QStringLiteral("pactkind_name"), selectId, combo);
}

int GetNewID(const QString& table)
{
    return Db::nextID(table);
}

void ExportGridToExcel()
{
    frmMain* w = frmMain::instance();
    const QString file = Msg::saveFile(QStringLiteral("Excel文档|*.xls"), QString(), w,
                                       w->lastExportFolder.isEmpty() ? AppPath() : w->lastExportFolder);
    if (file.isEmpty()) return;
    // Tab-separated text of the data rows, whatever the extension says.
    if (!w->VS1 || !w->VS1->saveTabText(file, false)) {
        Msg::box(QStringLiteral("导出失败，无法写入文件：%1").arg(QDir::toNativeSeparators(file)), Msg::Critical);
        return;
    }
    // Set only after a successful write, so a failed export keeps the earlier folder.
    w->lastExportFolder = QFileInfo(file).absolutePath();
    Msg::box(QStringLiteral("导出成功。"), Msg::OkOnly);
}
