#include "Mod_DataManager.h"
#include "Db.h"
#include "Session.h"

#include <QComboBox>

namespace {
void fillCombo(QSqlQuery q, const QString& textColumn, int selectId, QComboBox* combo)
{
    const int idCol = q.record().indexOf(QStringLiteral("ID"));
    const int textCol = q.record().indexOf(textColumn);
    while (q.next()) {
        const int id = q.value(idCol).toInt();
        combo->addItem(q.value(textCol).toString(), id);
        if (id == selectId) combo->setCurrentIndex(combo->count() - 1);
    }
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
    fillCombo(Db::exec(QStringLiteral("select * from T_PactKind where id in (select PactKind_ID from T_PactKindUser where %1) order by id")
                           .arg(d.equalsNoCase(QStringLiteral("User_ZH"))),
                       {UserCode}),
              QStringLiteral("pactkind_name"), selectId, combo);
}

int GetNewID(const QString& table)
{
    const QVariant v = Db::scalar(QStringLiteral("SELECT MAX(id) AS mmid FROM %1").arg(Db::checkedTable(table)));
    return v.isNull() ? 1 : v.toInt() + 1;
}
