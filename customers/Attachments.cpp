/*
 * Keeps a list of attachment files for an editor and moves their contents between disk and the
 * T_fj table under one link key. Each list item shows a display name and holds the file's path in
 * Qt::UserRole. loadStored fills the list from CopyAttachmentsToTemp, which writes every stored
 * attachment of the key into the temp folder. files() hands the path/name pairs to
 * RewriteAttachmentRows, which replaces all of the key's rows with the files' current bytes.
 */
#include "CustomerServices.h"
#include "Db.h"
#include "Fmt.h"
#include "Mod_Main.h"
#include "MsgService.h"
#include "RunCommand.h"

#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QRegularExpression>
#include <limits>

namespace {
// Joined after a row's id to name its temp copy, so two attachments with the same name in the one
// folder do not overwrite each other.
const QString CopyMark = QStringLiteral("■〓");

QString tempFolder()
{
    return AppPath() + QStringLiteral("/temp");
}

// A stored name as a plain file name: directory parts never reach a path.
QString safeFileName(const QString& stored)
{
    QString name = stored;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Backslashes become slashes first, so only the text after the last separator of either kind
    // is kept: "a\b\c.txt" gives "c.txt", and a name that ends in a separator, or is "." or "..",
    // becomes "_".
    name = name.section(QLatin1Char('/'), -1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("_");
    return name;
}
}

AttachmentUnreadable::AttachmentUnreadable(const QString& path)
    : std::runtime_error(QStringLiteral("附件无法上传，请确认附件未被打开。").toStdString()), m_path(path)
{
}

AttachmentList::AttachmentList(QWidget* parent) : QListWidget(parent)
{
    setViewMode(QListView::IconMode);
    setIconSize(QSize(32, 32));
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setWordWrap(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QListWidget::itemDoubleClicked, this, Guarded(this, [this] { openSelected(); }));
}

bool AttachmentList::addAttachment(const QString& path, const QString& name)
{
    for (int i = 0; i < count(); ++i) {
        // Duplicates are judged by path, so files with the same name from two folders can both be
        // added.
        if (item(i)->data(Qt::UserRole).toString() == path) {
            Msg::box(QStringLiteral("此文件已经添加。"), Msg::Critical, QString(), this);
            return false;
        }
    }
    // One icon provider serves every list and every call.
    static QFileIconProvider icons;
    auto* it = new QListWidgetItem(icons.icon(QFileInfo(path)), name);
    it->setData(Qt::UserRole, path);
    it->setToolTip(Fmt::toolTip(name));
    addItem(it);
    return true;
}

void AttachmentList::addFromDialog()
{
    const QString path = Msg::openFile(QStringLiteral("所有文件|*.*"), QStringLiteral("打开"), this);
    if (path.isEmpty())
        return;
    addAttachment(path, QFileInfo(path).fileName());
}

void AttachmentList::removeSelected()
{
    QListWidgetItem* it = currentItem();
    // Nothing happens unless the current item is also selected, so a current but deselected item
    // is not removed.
    if (count() == 0 || !it || !it->isSelected())
        return;
    if (Msg::box(QStringLiteral("确定删除吗？"), Msg::YesNo | Msg::Question, QString(), this) != Msg::Yes)
        return;
    delete takeItem(row(it));
}

void AttachmentList::openSelected()
{
    QListWidgetItem* it = currentItem();
    if (count() == 0 || !it)
        return;
    const QString path = it->data(Qt::UserRole).toString();
    Msg::open(path, this, [this, path] {
        Msg::box(QStringLiteral("无法打开 ’") + path + QStringLiteral("’"), Msg::Information, QString(), this);
    });
}

void AttachmentList::addCopies(const QStringList& copyPaths)
{
    for (const QString& p : copyPaths)
        addAttachment(p, AttachmentNameOfCopy(p));
}

void AttachmentList::loadStored(const QString& linkKey)
{
    // Clearing first drops every item added before the load.
    clear();
    addCopies(CopyAttachmentsToTemp(linkKey));
}

QList<AttachmentFile> AttachmentList::files() const
{
    QList<AttachmentFile> out;
    for (int i = 0; i < count(); ++i)
        out.append({item(i)->data(Qt::UserRole).toString(), item(i)->text()});
    return out;
}

QString AttachmentNameOfCopy(const QString& copyPath)
{
    QString name = copyPath;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.section(QLatin1Char('/'), -1);
    // Only the program's own "<id>■〓" prefix goes; the mark inside a real name stays.
    static const QRegularExpression prefix(QStringLiteral("^\\d+") + CopyMark);
    return name.remove(prefix);
}

QStringList CopyAttachmentsToTemp(const QString& linkKey)
{
    QStringList copies;
    // An empty key returns no copies, without creating the folder or querying.
    if (linkKey.isEmpty())
        return copies;
    const QString folder = tempFolder();
    if (!QDir().mkpath(folder))
        throw std::runtime_error(QStringLiteral("无法建立文件夹：%1").arg(folder).toStdString());
    QSqlQuery q = Db::exec(QStringLiteral("SELECT id, Fj_Name, Fj_Nr FROM T_fj WHERE FjFlag = ?"), {linkKey});
    while (q.next()) {
        const QString path = folder + QLatin1Char('/') + QString::number(q.value(0).toLongLong()) + CopyMark
            + safeFileName(q.value(1).toString());
        QFile f(path);
        // Truncate lets a later load overwrite the earlier copy made for the same id.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error(QStringLiteral("附件加载失败，请确认关闭已打开的附件。").toStdString());
        const QByteArray bytes = q.value(2).toByteArray();
        // A short write counts as a failure, just like a failed open.
        if (f.write(bytes) != bytes.size())
            throw std::runtime_error(QStringLiteral("附件加载失败，请确认关闭已打开的附件。").toStdString());
        f.close();
        copies.append(path);
    }
    return copies;
}

void RewriteAttachmentRows(const QString& linkKey, const QList<AttachmentFile>& files)
{
    if (linkKey.isEmpty())
        throw std::runtime_error(QStringLiteral("附件缺少关联标识。").toStdString());
    // All of the key's rows are deleted before any file is read, then the whole list is inserted,
    // so files left out of the list lose their rows.
    Db::exec(QStringLiteral("DELETE FROM T_fj WHERE FjFlag = ?"), {linkKey});
    const QDateTime now = QDateTime::currentDateTime();
    for (const AttachmentFile& file : files) {
        QFileInfo info(file.path);
        // A missing path is reported as not found before any open is tried, so
        // AttachmentUnreadable is left for files that exist but cannot be read.
        if (!info.exists() || !info.isFile())
            throw std::runtime_error(QStringLiteral("文件未找到：%1").arg(file.path).toStdString());
        QFile f(file.path);
        if (!f.open(QIODevice::ReadOnly))
            throw AttachmentUnreadable(file.path);
        const QByteArray bytes = f.readAll();
        if (f.error() != QFileDevice::NoError)
            throw AttachmentUnreadable(file.path);
        // Fj_Size is written as a qint32, so anything above its maximum is refused rather than cut
        // down.
        if (bytes.size() > std::numeric_limits<qint32>::max())
            throw std::runtime_error(QStringLiteral("附件太大：%1").arg(file.path).toStdString());
        // The extension column takes the last three characters of the path, so "a.pdf" gives
        // "pdf"; every row from one call shares one AddTime.
        Db::insertWithNewID(QStringLiteral("T_fj"),
                            {QStringLiteral("FjFlag"), QStringLiteral("Fj_Name"), QStringLiteral("Fj_Size"),
                             QStringLiteral("Fj_ExtName"), QStringLiteral("Fj_Nr"), QStringLiteral("AddTime")},
                            {linkKey, file.name, qint32(bytes.size()), file.path.right(3), bytes, now});
    }
}

void DeleteAttachmentRows(const QString& linkKey)
{
    // An empty key deletes nothing here, whereas RewriteAttachmentRows throws on it.
    if (linkKey.isEmpty())
        return;
    Db::exec(QStringLiteral("DELETE FROM T_fj WHERE FjFlag = ?"), {linkKey});
}
