#include "StagedFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Where a path ends after following its links; empty when they go round in a circle.
// The link's text is joined to its folder as it is: a ".." in it is the file system's to resolve.
QString followLinks(const QString& path)
{
    QString at = path;
    for (int hops = 0; QFileInfo(at).isSymLink(); ++hops) {
        char text[4096];
        const ssize_t n = hops < 40 ? ::readlink(QFile::encodeName(at).constData(), text, sizeof text) : -1;
        if (n <= 0 || n == ssize_t(sizeof text))
            return {};
        const QString to = QFile::decodeName(QByteArray(text, int(n)));
        at = QDir::isAbsolutePath(to) ? to : QFileInfo(at).path() + QLatin1Char('/') + to;
    }
    return at;
}

// The file's bytes are on the disk: a share or a disk that reports a failed write only when
// it is flushed says so here.
bool synced(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

}

StagedFile::StagedFile(const QString& target) : m_target(followLinks(target))
{
    const QFileInfo info(m_target);
    if (m_target.isEmpty() || info.isDir())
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
        QFile::setPermissions(m_temp, QFile::permissions(m_target));
}

StagedFile::~StagedFile()
{
    if (!m_temp.isEmpty())
        QFile::remove(m_temp);
}

bool StagedFile::commit(const WholeCheck& whole)
{
    if (m_temp.isEmpty() || (whole && !whole(m_temp)) || !synced(m_temp))
        return false;
    // rename() replaces the earlier file in one step: a reader sees the old file or the new one.
    if (std::rename(QFile::encodeName(m_temp).constData(), QFile::encodeName(m_target).constData()) != 0)
        return false;
    m_temp.clear();
    return true;
}
