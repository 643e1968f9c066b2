/*
 * Exposes one panel class to the host: classIds lists its identifier, and create builds a
 * UserControl1 only when asked for it.
 */
#include "TrimboxFactory.h"

#include "UserControl1.h"

namespace {
// Must match "classIds" in trimbox.json.
const QString PanelClassId = QStringLiteral("Trimbox.UserControl1");
}

QStringList TrimboxFactory::classIds() const
{
    return {PanelClassId};
}

QWidget* TrimboxFactory::create(const QString& classId, QWidget* parent)
{
    if (classId != PanelClassId)
        return nullptr;
    return new UserControl1(parent);
}
