#include "StagedFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <cstdio>

StagedFile::StagedFile(const QString& target) : m_target(target)
{
    const QFileInfo info(target);
    if (target.isEmpty() || info.isDir())
        return;
    const QString temp = info.dir().filePath(
        QStringLiteral(".%1.%2.part").arg(info.fileName(), QUuid::createUuid().toString(QUuid::Id128)));
    QFile f(temp);
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return;
    f.close();
    m_temp = temp;
    // A replaced file keeps who may read it.
    if (info.exists())
        QFile::setPermissions(m_temp, QFile::permissions(target));
}

StagedFile::~StagedFile()
{
    if (!m_temp.isEmpty())
        QFile::remove(m_temp);
}

bool StagedFile::commit()
{
    if (m_temp.isEmpty())
        return false;
    // rename() replaces the earlier file in one step: a reader sees the old file or the new one.
    if (std::rename(QFile::encodeName(m_temp).constData(), QFile::encodeName(m_target).constData()) != 0)
        return false;
    m_temp.clear();
    return true;
}
