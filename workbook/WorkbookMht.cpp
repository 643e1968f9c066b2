// A single-file web page (.mht, often saved as .xls): Excel's single file web page of a sheet
// or a workbook, or a browser's web archive of a web system's export. GMime reads the MIME
// parts; the page that opens (for a workbook, its active sheet) goes to the web page reader,
// decoded as it is read, so no page is ever held whole; the style sheets it links to in the
// file are read whole, within a bound.

// GLib's headers name a member "signals", which Qt defines as a keyword: GMime comes first.
#include <gmime/gmime.h>

#include "WorkbookTextFile.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QUrl>
#include <cerrno>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace Workbook {

namespace {

// Every part begins with a line that starts with "--", and GMime builds an object of about a
// kilobyte for each part, so those lines are counted before GMime reads the file. Excel writes
// a part per sheet and per picture.
constexpr int MaxParts = 100000;
// GMime keeps every header it reads; their count and size are bounded as it reads them.
constexpr int MaxHeaders = 100000;
constexpr qint64 MaxHeaderBytes = qint64(16) << 20;
// GMime holds in memory the text of a multipart before its first part and after its last (one
// and a half times its size) and a header as it is read (five times its size): a file within
// this bound keeps either far inside the reader's memory cap before any bound above is seen.
// An Excel sheet of 150,000 rows of Chinese customers saved as a single file is below it.
constexpr qint64 MaxFileBytes = qint64(256) << 20;

WorkbookError refused(const QString& path, const QString& why)
{
    return WorkbookError(QStringLiteral("无法读取EXCEL文件“%1”：%2").arg(path, why));
}

// GMime is set up once for the process and shut down when it ends, so nothing of it is left
// behind at exit.
void useGMime()
{
    static const struct Library {
        Library() { g_mime_init(); }
        ~Library() { g_mime_shutdown(); }
    } library;
}

// A GObject reference given up when the scope ends.
template <class T>
using Ref = std::unique_ptr<T, void (*)(gpointer)>;
template <class T>
Ref<T> owned(T* object)
{
    return Ref<T>(object, g_object_unref);
}

using Options = std::unique_ptr<GMimeParserOptions, decltype(&g_mime_parser_options_free)>;

// The lines that begin with "--", up to the first one beyond MaxParts.
void boundParts(QFile& file, const QString& path)
{
    QByteArray block(1 << 20, Qt::Uninitialized);
    int lines = 0;
    int dashes = 0;   // dashes at the start of the current line; -1 past its start
    for (;;) {
        const qint64 n = file.read(block.data(), block.size());
        if (n < 0) throw WorkbookError(QStringLiteral("无法读取文件“%1”：%2").arg(path, file.errorString()));
        if (n == 0) return;
        const char* const data = block.constData();
        for (qint64 i = 0; i < n;) {
            if (dashes >= 0) {
                if (data[i] == '-') {
                    ++i;
                    if (++dashes < 2) continue;
                    if (++lines > MaxParts) throw refused(path, QStringLiteral("单个文件网页中的部分超过%1个。").arg(MaxParts));
                }
                dashes = -1;
            }
            const void* newline = std::memchr(data + i, '\n', size_t(n - i));
            if (!newline) break;
            i = static_cast<const char*>(newline) - data + 1;
            dashes = 0;
        }
    }
}

// Counts the headers as GMime reads them; past the bounds the rest of the file is cut off,
// so GMime ends there.
struct HeaderBounds {
    GMimeStream* file;
    int count = 0;
    qint64 bytes = 0;
    bool exceeded = false;

    static void seen(GMimeParser*, const char* name, const char* value, gint64, gpointer self)
    {
        auto* b = static_cast<HeaderBounds*>(self);
        b->bytes += qint64(std::strlen(name)) + (value ? qint64(std::strlen(value)) : 0);
        if (b->exceeded || (++b->count <= MaxHeaders && b->bytes <= MaxHeaderBytes)) return;
        b->exceeded = true;
        g_mime_stream_set_bounds(b->file, 0, g_mime_stream_tell(b->file));
    }
};

bool isPage(GMimeObject* object)
{
    return GMIME_IS_PART(object) && g_mime_content_type_is_type(g_mime_object_get_content_type(object), "text", "html");
}

// The parts that hold content, in the order of the file.
void collectParts(GMimeObject* object, QList<GMimePart*>& out)
{
    if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart* multipart = GMIME_MULTIPART(object);
        for (int i = 0; i < g_mime_multipart_get_count(multipart); ++i) collectParts(g_mime_multipart_get_part(multipart, i), out);
    } else if (GMIME_IS_PART(object)) {
        out << GMIME_PART(object);
    }
}

// The part a browser opens: the one the multipart names as its start, else its first.
GMimeObject* rootOf(GMimeObject* object, const QString& path)
{
    while (object && GMIME_IS_MULTIPART(object)) {
        GMimeMultipart* multipart = GMIME_MULTIPART(object);
        const char* start = g_mime_object_get_content_type_parameter(object, "start");
        QByteArray id = QByteArray(start ? start : "").trimmed();
        if (id.startsWith('<') && id.endsWith('>')) id = id.mid(1, id.size() - 2);
        GMimeObject* named = id.isEmpty() ? nullptr : g_mime_multipart_get_subpart_from_content_id(multipart, id.constData());
        // The name is looked up within the multipart, itself included, so a multipart naming
        // itself is the only way back to one already passed: it names no page.
        if (named == object) throw refused(path, QStringLiteral("文件已损坏（单个文件网页中的部分指向自身）。"));
        object = named ? named : g_mime_multipart_get_count(multipart) > 0 ? g_mime_multipart_get_part(multipart, 0) : nullptr;
    }
    return object;
}

// The charset the part's header gives, when it is one the page reader decodes. US-ASCII says
// nothing a page's own label may not say better (Excel labels pages of entities so).
QByteArray charsetOf(GMimePart* part)
{
    const QByteArray label = QByteArray(g_mime_object_get_content_type_parameter(GMIME_OBJECT(part), "charset")).trimmed();
    const QByteArray lower = label.toLower();
    if (lower == "us-ascii" || lower == "ascii" || TextFile::encodingOfLabel(label).isEmpty()) return {};
    return label;
}

WorkbookError tooLarge(const QString& path)
{
    return refused(path, QStringLiteral("单个文件网页超过%1 MB。").arg(MaxFileBytes >> 20));
}

// A part's content, decoded from its transfer encoding as it is read. Its decoded size is
// counted first (up to `most` bytes), so the web page reader can go back to the start.
class PartDevice : public QIODevice {
public:
    enum Content { Whole, TooLarge, Unreadable };

    PartDevice(GMimePart* part, qint64 most)
    {
        GMimeDataWrapper* content = g_mime_part_get_content(part);
        GMimeStream* raw = content ? g_mime_data_wrapper_get_stream(content) : nullptr;
        if (raw) {
            m_raw = raw;
            m_stream.reset(g_mime_stream_filter_new(raw));
            if (GMimeFilter* decoder = g_mime_filter_basic_new(g_mime_data_wrapper_get_encoding(content), FALSE)) {
                g_mime_stream_filter_add(GMIME_STREAM_FILTER(m_stream.get()), decoder);
                g_object_unref(decoder);
            }
            m_size = skip(most + 1);
            if (m_size > most) m_content = TooLarge;
            else if (m_size < 0 || g_mime_stream_reset(m_stream.get()) != 0) m_content = Unreadable;
            if (m_content != Whole) {
                m_stream.reset();
                m_size = 0;
            }
        }
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    Content content() const { return m_content; }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_size; }
    bool seek(qint64 pos) override
    {
        if (pos > m_size || !QIODevice::seek(pos)) return false;
        return !m_stream || (g_mime_stream_reset(m_stream.get()) == 0 && skip(pos) == pos);
    }

protected:
    qint64 readData(char* data, qint64 max) override
    {
        qint64 total = 0;
        while (m_stream && total < max) {
            const ssize_t n = next(data + total, qMin<qint64>(max - total, 1 << 20));
            if (n < 0) return total > 0 ? total : -1;
            if (n == 0) break;
            total += n;
        }
        return total;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    // Up to `max` decoded bytes; 0 at the part's end, -1 when it cannot be read. A read may
    // decode to nothing before the end (a run of soft line breaks, or of white space in
    // base64): only the stream's end ends the part.
    ssize_t next(char* data, qint64 max)
    {
        for (;;) {
            const gint64 before = g_mime_stream_tell(m_raw);
            const ssize_t n = g_mime_stream_read(m_stream.get(), data, size_t(max));
            if (n > 0) return n;
            if (g_mime_stream_eos(m_stream.get())) return 0;
            // A read that took nothing from the part and is not at its end would be repeated
            // for ever.
            if (n < 0 || g_mime_stream_tell(m_raw) == before) return -1;
        }
    }

    // Reads on for `count` bytes or to the end: how many there were, or -1 when the part
    // cannot be read.
    qint64 skip(qint64 count)
    {
        char buffer[65536];
        qint64 done = 0;
        while (done < count) {
            const ssize_t n = next(buffer, qMin<qint64>(count - done, sizeof buffer));
            if (n < 0) return -1;
            if (n == 0) break;
            done += n;
        }
        return done;
    }

    GMimeStream* m_raw = nullptr;   // the part's encoded content, which the data wrapper owns
    Ref<GMimeStream> m_stream = owned<GMimeStream>(nullptr);
    qint64 m_size = 0;
    Content m_content = Whole;
};

// A page part's content, within the bound of the file.
std::unique_ptr<PartDevice> pageContent(GMimePart* page, const QString& path)
{
    auto device = std::make_unique<PartDevice>(page, MaxFileBytes);
    if (device->content() == PartDevice::TooLarge) throw tooLarge(path);
    if (device->content() == PartDevice::Unreadable) throw refused(path, QStringLiteral("文件已损坏（单个文件网页中的网页无法读取）。"));
    return device;
}

QUrl locationOf(GMimePart* part) { return QUrl(QString::fromUtf8(g_mime_part_get_content_location(part))); }

// The part a page refers to by `href`: the one at that address from the page's own, else the
// only one of that file name (a workbook's folder may be named in another encoding).
GMimePart* partAt(const QList<GMimePart*>& parts, GMimePart* page, const QString& href)
{
    const QUrl target = locationOf(page).resolved(QUrl(href));
    for (GMimePart* p : parts)
        if (locationOf(p).toString().compare(target.toString(), Qt::CaseInsensitive) == 0)
            return p;
    GMimePart* named = nullptr;
    for (GMimePart* p : parts) {
        if (locationOf(p).fileName().compare(target.fileName(), Qt::CaseInsensitive) != 0) continue;
        if (named) return nullptr;
        named = p;
    }
    return named;
}

// The style sheets a page links to, from the parts of its own file alone: the text/css part at
// the address the link names (a cid: link by its Content-ID), each read once, all of them
// within MaxStyleSheetBytes; a link to anything else is passed over.
class LinkedStyleSheets {
public:
    LinkedStyleSheets(const QList<GMimePart*>& parts, GMimePart* page, const QString& path)
        : m_parts(parts), m_page(page), m_path(path)
    {
    }

    QString operator()(const QString& href)
    {
        GMimePart* sheet = partNamed(href.trimmed());
        if (!sheet || m_read.contains(sheet) ||
            !g_mime_content_type_is_type(g_mime_object_get_content_type(GMIME_OBJECT(sheet)), "text", "css"))
            return {};
        m_read << sheet;
        PartDevice device(sheet, m_left);
        if (device.content() != PartDevice::Whole) return {};
        m_left -= device.size();
        return styleSheetText(device, m_path, charsetOf(sheet));
    }

private:
    // The parts by address and by Content-ID, made at the first link: a page of many links
    // looks each up at once. Of parts at one address, the first.
    GMimePart* partNamed(const QString& href)
    {
        if (!m_indexed) {
            m_indexed = true;
            for (GMimePart* p : m_parts) {
                const QString location = locationOf(p).toString().toLower();
                if (!location.isEmpty() && !m_byLocation.contains(location)) m_byLocation.insert(location, p);
                const QByteArray id = g_mime_object_get_content_id(GMIME_OBJECT(p));
                if (!id.isEmpty() && !m_byId.contains(id)) m_byId.insert(id, p);
            }
        }
        if (href.startsWith(QLatin1String("cid:"), Qt::CaseInsensitive))
            return m_byId.value(QByteArray::fromPercentEncoding(href.sliced(4).toUtf8()));
        return m_byLocation.value(locationOf(m_page).resolved(QUrl(href)).toString().toLower());
    }

    const QList<GMimePart*>& m_parts;
    GMimePart* const m_page;
    const QString& m_path;
    qint64 m_left = MaxStyleSheetBytes;
    QSet<GMimePart*> m_read;
    bool m_indexed = false;
    QHash<QString, GMimePart*> m_byLocation;
    QHash<QByteArray, GMimePart*> m_byId;
};

} // namespace

bool looksLikeMht(const QByteArray& head)
{
    // The header block a message begins with, up to its first empty line.
    qsizetype end = head.size();
    for (const char* blank : {"\n\n", "\n\r\n"}) {
        const qsizetype at = head.indexOf(blank);
        if (at >= 0) end = qMin(end, at + 1);
    }
    const QByteArray headers = head.left(end);
    if (!headers.toLower().contains("mime-version")) return false;
    useGMime();
    const auto stream = owned(g_mime_stream_mem_new_with_buffer(headers.constData(), size_t(headers.size())));
    const auto parser = owned(g_mime_parser_new_with_stream(stream.get()));
    const auto message = owned(g_mime_parser_construct_message(parser.get(), nullptr));
    return message.get() && g_mime_object_get_header(GMIME_OBJECT(message.get()), "MIME-Version");
}

void readMht(const QString& path, int columns, const RowSink& sink)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) throw cannotOpen(path, file.errorString());
    if (file.size() > MaxFileBytes) throw tooLarge(path);
    boundParts(file, path);
    const int fd = file.seek(0) ? ::dup(file.handle()) : -1;
    file.close();
    if (fd < 0) throw cannotOpen(path, QString::fromLocal8Bit(std::strerror(errno)));
    useGMime();
    const auto stream = owned(g_mime_stream_fs_new(fd));   // owns fd from here

    // Left in the file (GMime reads parts from there), not copied out.
    const auto parser = owned(g_mime_parser_new_with_stream(stream.get()));
    g_mime_parser_set_persist_stream(parser.get(), TRUE);
    HeaderBounds headers{stream.get()};
    g_mime_parser_set_header_regex(parser.get(), "", &HeaderBounds::seen, &headers);
    Options options(g_mime_parser_options_new(), &g_mime_parser_options_free);
    // Raw header bytes (a Chinese browser's file names) are read as UTF-8, else as GB18030.
    const char* fallback[] = {"UTF-8", "GB18030", nullptr};
    g_mime_parser_options_set_fallback_charsets(options.get(), fallback);
    const auto message = owned(g_mime_parser_construct_message(parser.get(), options.get()));
    if (headers.exceeded) throw refused(path, QStringLiteral("文件已损坏（单个文件网页的头部过长）。"));
    GMimeObject* body = message.get() ? g_mime_message_get_mime_part(message.get()) : nullptr;

    QList<GMimePart*> parts;
    if (body) collectParts(body, parts);
    GMimeObject* root = rootOf(body, path);
    GMimePart* page = isPage(root) ? GMIME_PART(root) : nullptr;
    for (qsizetype i = 0; !page && i < parts.size(); ++i)
        if (isPage(GMIME_OBJECT(parts.at(i)))) page = parts.at(i);
    if (!page) throw refused(path, QStringLiteral("单个文件网页中没有网页。"));

    auto device = pageContent(page, path);
    TextFile frame(*device, path);
    const Frameset book = readFrameset(frame, charsetOf(page));
    const QString& sheet = book.activeSheet;
    if (!sheet.isEmpty()) {
        GMimePart* sheetPage = partAt(parts, page, sheet);
        if (!sheetPage) throw refused(path, QStringLiteral("单个文件网页中没有当前工作表的网页（%1）。").arg(sheet));
        page = sheetPage;
        device = pageContent(page, path);
    } else {
        device->seek(0);
    }
    LinkedStyleSheets styleSheets(parts, page, path);
    readHtml(*device, path, charsetOf(page), columns, sink, std::ref(styleSheets), book.date1904);
}

}
