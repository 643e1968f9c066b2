// A web page opened from its folder, with the files beside it: Excel's web page of a workbook
// (the frame page the user opens, and the folder beside it, name.files or name_files, with the
// sheets' pages and the style sheet) and a sheet's page opened by itself, with the style sheet
// it links to. Only the opened page's own folder is read: a link is followed only as a
// relative address that stays in it, to a regular file whose real place is in it too, found
// before anything is opened, so a page from outside cannot make the reader open any other
// file, nor wait on a FIFO.
#include "WorkbookTextFile.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QUrl>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <linux/openat2.h>
#include <memory>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Workbook {

namespace {

// The folder of the page the user opened.
class PageFolder {
public:
    explicit PageFolder(const QString& page)
    {
        const QFileInfo info(page);
        m_page = info.canonicalFilePath().isEmpty() ? info.absoluteFilePath() : info.canonicalFilePath();
        const QString root = QFileInfo(m_page).absolutePath();
        m_prefix = root.endsWith(u'/') ? root : root + u'/';
        m_folder = ::open(QFile::encodeName(root).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    ~PageFolder()
    {
        if (m_folder >= 0) ::close(m_folder);
    }
    PageFolder(const PageFolder&) = delete;
    PageFolder& operator=(const PageFolder&) = delete;

    // The opened page, by its real path.
    const QString& page() const { return m_page; }

    // The file the page at `from` (a path in the folder) links to by `href`: a relative address,
    // without a scheme or a host, that stays in the folder; empty for any other.
    QString pathOf(const QString& from, QString href) const
    {
        href = href.trimmed().replace(u'\\', u'/');
        const QUrl url(href);
        if (href.isEmpty() || href.startsWith(u'/') || !url.isValid() || !url.scheme().isEmpty() || url.path().isEmpty())
            return {};
        const QString path = QDir::cleanPath(QFileInfo(from).absolutePath() + u'/' + url.path());
        return inside(path) ? path : QString();
    }
    // `path` (a path of pathOf) opened for reading when its real place, past every link on its
    // way, is a regular file in the folder; null otherwise. The real place is found before
    // anything is opened, so nothing else (a FIFO, a device, a file of /proc) is opened at all.
    std::unique_ptr<QFile> open(const QString& path) const
    {
        const std::unique_ptr<char, decltype(&std::free)> real(::realpath(QFile::encodeName(path).constData(), nullptr), &std::free);
        if (!real) return nullptr;
        const QString at = QFile::decodeName(real.get());
        struct stat found;
        if (!inside(at) || ::stat(real.get(), &found) != 0 || !S_ISREG(found.st_mode)) return nullptr;
        const int fd = openBeneath(QFile::encodeName(at.sliced(m_prefix.size())));
        if (fd < 0) return nullptr;
        struct stat st;
        auto file = std::make_unique<QFile>(path);
        if (::fstat(fd, &st) != 0 || st.st_dev != found.st_dev || st.st_ino != found.st_ino || ::fcntl(fd, F_SETFL, 0) != 0 ||
            !file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            return nullptr;
        }
        return file;
    }

private:
    bool inside(const QString& path) const { return path.startsWith(m_prefix) && path.size() > m_prefix.size(); }
    // A real path below the folder opened from the folder without taking any link, so a link
    // put in its way since it was found leads nowhere; without a wait, should it be a FIFO now.
    int openBeneath(const QByteArray& relative) const
    {
        const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        open_how how{};
        how.flags = flags;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        const long fd = ::syscall(SYS_openat2, m_folder, relative.constData(), &how, sizeof how);
        if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return int(fd);
        // A kernel (or a sandbox) without openat2: no link at the end at least.
        return ::openat(m_folder, relative.constData(), flags | O_NOFOLLOW);
    }

    QString m_page;
    QString m_prefix;   // the folder's path with a slash at its end
    int m_folder = -1;  // the folder, to open its files from
};

// The style sheets a page of the folder links to, each read once, all of them within
// MaxStyleSheetBytes; a link that leaves the folder is passed over.
class FolderStyleSheets {
public:
    FolderStyleSheets(const PageFolder& folder, const QString& page, const QString& path)
        : m_folder(folder), m_page(page), m_path(path)
    {
    }

    QString operator()(const QString& href)
    {
        const QString at = m_folder.pathOf(m_page, href);
        if (at.isEmpty() || m_read.contains(at)) return {};
        m_read << at;
        const std::unique_ptr<QFile> file = m_folder.open(at);
        if (!file) return {};
        QByteArray bytes = file->read(m_left + 1);
        if (bytes.size() > m_left) return {};
        m_left -= bytes.size();
        QBuffer sheet(&bytes);
        sheet.open(QIODevice::ReadOnly);
        return styleSheetText(sheet, m_path, {});
    }

private:
    const PageFolder& m_folder;
    const QString m_page;
    const QString& m_path;
    qint64 m_left = MaxStyleSheetBytes;
    QSet<QString> m_read;
};

} // namespace

void readHtml(const QString& path, int columns, const RowSink& sink)
{
    TextFile file(path);
    const PageFolder folder(path);
    QString page = folder.page();
    // A workbook's frame page: its active sheet's page, from the folder beside it.
    const Frameset book = readFrameset(file, {});
    std::unique_ptr<QFile> sheet;
    if (!book.activeSheet.isEmpty()) {
        page = folder.pathOf(page, book.activeSheet);
        if (!page.isEmpty()) sheet = folder.open(page);
        if (!sheet)
            throw WorkbookError(QStringLiteral("无法读取EXCEL文件“%1”：网页所在的文件夹中没有当前工作表的网页（%2）。")
                                    .arg(path, book.activeSheet));
    }
    QIODevice& content = sheet ? *sheet : file.device();
    if (!content.seek(0)) throw cannotOpen(path, content.errorString());
    FolderStyleSheets styleSheets(folder, page, path);
    readHtml(content, path, {}, columns, sink, std::ref(styleSheets), book.date1904);
}

}
