#include "StagedFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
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

// The file holds `size` bytes (any when negative) and they are on the disk: a share or a disk
// that reports a failed write only when it is flushed says so here. Closes fd.
bool onDisk(int fd, qint64 size)
{
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = size < 0 || (::fstat(fd, &st) == 0 && st.st_size == size);
    ok = ::fsync(fd) == 0 && ok;
    return ::close(fd) == 0 && ok;
}

// A hidden name in `dir` for a file that becomes `name`: as much of the name as the folder's
// limit on a name leaves room for beside the unique part, cut between characters.
QString stagedName(const QString& dir, const QString& name)
{
    const QByteArray unique = "." + QUuid::createUuid().toString(QUuid::Id128).toLatin1() + ".part";
    long limit = ::pathconf(QFile::encodeName(dir).constData(), _PC_NAME_MAX);
    if (limit <= 0)
        limit = 255;
    const QByteArray whole = QFile::encodeName(name);
    qsizetype cut = qBound<qsizetype>(0, limit - 1 - unique.size(), whole.size());
    while (cut > 0 && cut < whole.size() && (uchar(whole[cut]) & 0xC0) == 0x80)
        --cut;  // not inside a character
    return QDir(dir).filePath(QFile::decodeName("." + whole.left(cut) + unique));
}

}

StagedFile::StagedFile(const QString& target) : m_target(followLinks(target))
{
    const QFileInfo info(m_target);
    if (m_target.isEmpty() || info.isDir())
        return;
    // A file its owner may not write was made read-only on purpose: it stays. Its bits are
    // asked, not access(), which lets root through.
    struct stat st;
    const bool replaces = ::stat(QFile::encodeName(m_target).constData(), &st) == 0;
    if (replaces && !(st.st_mode & S_IWUSR))
        return;
    const QString temp = stagedName(info.path(), info.fileName());
    m_fd = ::open(QFile::encodeName(temp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (m_fd < 0)
        return;
    m_temp = temp;
    // A replaced file keeps who may read it.
    if (replaces)
        ::fchmod(m_fd, st.st_mode & 07777);
}

StagedFile::~StagedFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_temp.isEmpty())
        QFile::remove(m_temp);
}

bool StagedFile::write(const QByteArray& bytes)
{
    if (m_temp.isEmpty() || m_refused)
        return false;
    m_streamed = true;
    // Unbuffered: a refused write is seen here, not lost in a later flush.
    qint64 done = 0;
    while (m_fd >= 0 && done < bytes.size()) {
        const ssize_t n = ::write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    m_written += done;
    m_refused = m_fd < 0 || done != bytes.size();
    return !m_refused;
}

bool StagedFile::commit(const WholeCheck& whole)
{
    if (m_temp.isEmpty() || m_refused)
        return false;
    // The bytes of write() are counted; a writer that needs the path has its own file open
    // and closed, which is synced here.
    if (!m_streamed) {
        ::close(m_fd);
        m_fd = ::open(QFile::encodeName(m_temp).constData(), O_RDONLY | O_CLOEXEC);
    }
    const int fd = m_fd;
    m_fd = -1;
    if (!onDisk(fd, m_streamed ? m_written : -1) || (whole && !whole(m_temp)))
        return false;
    // rename() replaces the earlier file in one step: a reader sees the old file or the new one.
    if (std::rename(QFile::encodeName(m_temp).constData(), QFile::encodeName(m_target).constData()) != 0)
        return false;
    m_temp.clear();
    return true;
}

bool StagedFile::writeFile(const QString& target, const QByteArray& bytes)
{
    StagedFile file(target);
    return file.write(bytes) && file.commit();
}
