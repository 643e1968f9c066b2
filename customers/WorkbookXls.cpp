// The binary .xls format: FreeXL reads the cells. What FreeXL does not report is read here
// from the workbook stream itself: the active sheet (the window record), and the last
// results of formulas and boolean cells, which FreeXL leaves empty. That walk follows the
// compound document's sector chains with a visited set and bounds every length by the
// file's size, so a damaged or hostile file is refused instead of looping.
#include "Workbook.h"

#include <QFile>
#include <QHash>
#include <QStringDecoder>
#include <freexl.h>
#include <vector>

namespace {

// Little-endian values; outside the data they read as "no sector" and 0.
quint8 u8(const QByteArray& b, qint64 at) { return at >= 0 && at < b.size() ? quint8(b.at(at)) : 0; }
quint16 u16(const QByteArray& b, qint64 at)
{
    if (at < 0 || at + 2 > b.size()) return 0;
    return quint16(quint8(b.at(at)) | quint8(b.at(at + 1)) << 8);
}
quint32 u32(const QByteArray& b, qint64 at)
{
    if (at < 0 || at + 4 > b.size()) return 0xFFFFFFFFu;
    return quint32(u16(b, at)) | quint32(u16(b, at + 2)) << 16;
}

constexpr quint32 EndOfChain = 0xFFFFFFFEu;
constexpr quint32 FreeSector = 0xFFFFFFFFu;

// The file's structure contradicts itself (a chain that loops or leaves the file).
struct Damaged {};

// A compound document as far as reading one named stream needs.
class CompoundDocument {
public:
    explicit CompoundDocument(const QByteArray& file) : m_file(file)
    {
        const int shift = u16(file, 0x1E);
        if (file.size() < 512 || (shift != 9 && shift != 12)) throw Damaged{};
        m_sector = 1 << shift;
        // A last sector cut short still counts; a stream that needs more than is there is refused.
        m_sectors = (file.size() + m_sector - 1) / m_sector - 1;
        if (m_sectors <= 0) throw Damaged{};
        m_miniSector = 1 << qBound(6, int(u16(file, 0x20)), 12);
        m_miniCutoff = u32(file, 0x38);

        // The FAT's sectors: up to 109 listed in the header, the rest in the DIFAT chain.
        const quint32 fatCount = u32(file, 0x2C);
        if (fatCount == 0 || fatCount > quint32(m_sectors)) throw Damaged{};
        QList<quint32> fatSectors;
        for (int i = 0; i < 109 && quint32(fatSectors.size()) < fatCount; ++i) fatSectors << u32(file, 0x4C + 4 * i);
        const int perSector = m_sector / 4;
        std::vector<bool> seen(m_sectors);
        for (quint32 difat = u32(file, 0x44); quint32(fatSectors.size()) < fatCount;) {
            if (difat >= quint32(m_sectors) || seen[difat]) throw Damaged{};
            seen[difat] = true;
            const QByteArray s = sector(difat);
            for (int i = 0; i < perSector - 1 && quint32(fatSectors.size()) < fatCount; ++i) fatSectors << u32(s, 4 * i);
            difat = u32(s, 4 * (perSector - 1));
        }
        m_fat.reserve(qsizetype(fatCount) * perSector);
        for (quint32 id : fatSectors) {
            const QByteArray s = sector(id);
            for (int i = 0; i + 4 <= s.size(); i += 4) m_fat << u32(s, i);
        }
        m_dir = chain(m_fat, u32(file, 0x30), -1, [this](quint32 id) { return sector(id); });
    }

    // A stream by name (any of `names`); empty when there is none.
    QByteArray stream(const QStringList& names) const
    {
        for (qint64 at = 0; at + 128 <= m_dir.size(); at += 128) {
            const int nameBytes = qMin<int>(u16(m_dir, at + 64), 64);
            const QString name = QString::fromUtf16(reinterpret_cast<const char16_t*>(m_dir.constData() + at),
                                                    qMax(0, nameBytes / 2 - 1));
            if (u8(m_dir, at + 66) != 2 || !names.contains(name, Qt::CaseInsensitive)) continue;
            const quint32 start = u32(m_dir, at + 116);
            const qint64 size = u32(m_dir, at + 120);
            if (size > m_file.size()) throw Damaged{};
            if (size >= m_miniCutoff) return exact(chain(m_fat, start, size, [this](quint32 id) { return sector(id); }), size);
            // Small streams live in mini sectors inside the root entry's stream.
            const qint64 rootSize = u32(m_dir, 120);
            if (rootSize > m_file.size()) throw Damaged{};
            const QByteArray ministream = chain(m_fat, u32(m_dir, 116), rootSize, [this](quint32 id) { return sector(id); });
            const QByteArray miniFatBytes = chain(m_fat, u32(m_file, 0x3C), -1, [this](quint32 id) { return sector(id); });
            QList<quint32> miniFat;
            for (int i = 0; i + 4 <= miniFatBytes.size(); i += 4) miniFat << u32(miniFatBytes, i);
            return exact(chain(miniFat, start, size, [&](quint32 id) {
                const qint64 from = qint64(id) * m_miniSector;
                if (from + m_miniSector > ministream.size()) throw Damaged{};
                return ministream.mid(from, m_miniSector);
            }), size);
        }
        return {};
    }

private:
    QByteArray sector(quint32 id) const
    {
        if (id >= quint32(m_sectors)) throw Damaged{};
        return m_file.mid((qint64(id) + 1) * m_sector, m_sector);
    }

    static QByteArray exact(const QByteArray& bytes, qint64 size)
    {
        if (bytes.size() < size) throw Damaged{};
        return bytes.left(size);
    }

    // The sectors of a chain, each visited once, until `wanted` bytes (all when negative).
    template <class Read>
    static QByteArray chain(const QList<quint32>& table, quint32 start, qint64 wanted, Read read)
    {
        QByteArray out;
        std::vector<bool> seen(table.size());
        while (start != EndOfChain && start != FreeSector && (wanted < 0 || out.size() < wanted)) {
            if (start >= quint32(table.size()) || seen[start]) throw Damaged{};
            seen[start] = true;
            out += read(start);
            start = table.at(start);
        }
        return out;
    }

    const QByteArray& m_file;
    int m_sector = 0;
    qint64 m_sectors = 0;
    int m_miniSector = 64;
    quint32 m_miniCutoff = 4096;
    QList<quint32> m_fat;
    QByteArray m_dir;
};

// One BIFF record of a stream.
struct Record {
    quint16 type = 0;
    QByteArray body;
};

class Records {
public:
    Records(const QByteArray& stream, qint64 at) : m_stream(stream), m_at(at) {}
    bool next(Record& r)
    {
        if (m_at < 0 || m_at + 4 > m_stream.size()) return false;
        r.type = u16(m_stream, m_at);
        const quint16 length = u16(m_stream, m_at + 2);
        r.body = m_stream.mid(m_at + 4, length);
        m_at += 4 + length;
        return true;
    }
    // The type of the record that comes next (0 at the end).
    quint16 peek() const { return m_at + 4 <= m_stream.size() ? u16(m_stream, m_at) : 0; }

private:
    const QByteArray& m_stream;
    qint64 m_at;
};

// The workbook stream as far as FreeXL does not read it.
struct Book {
    bool biff8 = true;
    bool encrypted = false;
    bool date1904 = false;
    int active = 0;
    QStringDecoder bytes{QStringDecoder::Latin1};   // 8-bit text of BIFF5 and older
    QHash<int, QString> formats;                     // custom number formats by ID
    QList<int> xfFormats;                            // number format of each cell style
    QList<quint32> sheetOffsets;                     // where each sheet's records start
    QHash<quint64, QString> results;                 // formula results and booleans by row and column

    Workbook::ValueKind kindOfStyle(int xf) const
    {
        const int id = xf >= 0 && xf < xfFormats.size() ? xfFormats.at(xf) : 0;
        return Workbook::formatKind(id, formats.value(id));
    }
};

// A BIFF8 string of `count` characters starting at `at` in the first of `parts`: each
// CONTINUE record that carries the rest starts with its own byte of the wide flag.
QString biff8Chars(const QList<QByteArray>& parts, qint64 at, int count, bool wide)
{
    QString out;
    for (int part = 0; part < parts.size() && out.size() < count; ++part) {
        const QByteArray& b = parts.at(part);
        if (part > 0) {
            wide = u8(b, 0) & 1;
            at = 1;
        }
        for (; at < b.size() && out.size() < count; at += wide ? 2 : 1)
            out += wide ? QChar(char16_t(u16(b, at))) : QChar(char16_t(u8(b, at)));
    }
    return out;
}

// An XLUnicodeString (a 2-byte count, flags, optional run and extension sizes, characters).
QString biff8String(const QList<QByteArray>& parts, qint64 at)
{
    const QByteArray& b = parts.value(0);
    const int count = u16(b, at);
    const quint8 flags = u8(b, at + 2);
    at += 3;
    if (flags & 0x08) at += 2;   // rich text runs
    if (flags & 0x04) at += 4;   // phonetic extension
    return biff8Chars(parts, at, count, flags & 1);
}

QString errorText(quint8 code)
{
    switch (code) {
    case 0x00: return QStringLiteral("#NULL!");
    case 0x07: return QStringLiteral("#DIV/0!");
    case 0x0F: return QStringLiteral("#VALUE!");
    case 0x17: return QStringLiteral("#REF!");
    case 0x1D: return QStringLiteral("#NAME?");
    case 0x24: return QStringLiteral("#NUM!");
    case 0x2A: return QStringLiteral("#N/A");
    default: return {};
    }
}

quint64 cellKey(int row, int col) { return quint64(row) << 16 | quint64(col); }

Book readBook(const QByteArray& stream, int columns)
{
    Book book;
    Records globals(stream, 0);
    Record r;
    bool first = true;
    while (globals.next(r) && r.type != 0x000A) {
        switch (r.type) {
        case 0x0809:   // BOF
            if (first) book.biff8 = u16(r.body, 0) >= 0x0600;
            break;
        case 0x002F: book.encrypted = true; return book;   // FILEPASS: the rest is encrypted
        case 0x0042: {   // CODEPAGE
            const int cp = u16(r.body, 0);
            QStringDecoder d(cp == 936 ? "GBK" : cp == 950 ? "Big5" : qPrintable(QStringLiteral("windows-%1").arg(cp)));
            if (d.isValid() && cp != 1200) book.bytes = std::move(d);
            break;
        }
        case 0x0022: book.date1904 = u16(r.body, 0) == 1; break;        // DATEMODE
        case 0x003D: book.active = u16(r.body, 10); break;              // WINDOW1: itabCur
        case 0x041E:                                                     // FORMAT
            book.formats.insert(u16(r.body, 0), book.biff8 ? biff8String({r.body}, 2)
                                                            : book.bytes.decode(r.body.mid(3, u8(r.body, 2))));
            break;
        case 0x00E0: book.xfFormats << u16(r.body, 2); break;            // XF
        case 0x0085: book.sheetOffsets << u32(r.body, 0); break;         // BOUNDSHEET
        }
        first = false;
    }

    // The active sheet's formula results (a text result follows in a STRING record) and booleans.
    if (book.active < 0 || book.active >= book.sheetOffsets.size()) book.active = 0;
    if (book.sheetOffsets.isEmpty()) return book;
    Records sheet(stream, book.sheetOffsets.at(book.active));
    qint64 pendingText = -1;
    while (sheet.next(r) && r.type != 0x000A) {
        const int row = u16(r.body, 0);
        const int col = u16(r.body, 2);
        const bool wanted = col < columns;
        if (r.type == 0x0006 && r.body.size() >= 14) {   // FORMULA
            pendingText = -1;
            if (!wanted) continue;
            if (u16(r.body, 12) != 0xFFFF) {
                double v;
                memcpy(&v, r.body.constData() + 6, sizeof v);
                book.results.insert(cellKey(row, col), Workbook::valueText(v, book.kindOfStyle(u16(r.body, 4)), book.date1904));
            } else if (u8(r.body, 6) == 0) {
                pendingText = qint64(cellKey(row, col));
            } else if (u8(r.body, 6) == 1) {
                book.results.insert(cellKey(row, col), Workbook::booleanText(u8(r.body, 8)));
            } else if (u8(r.body, 6) == 2) {
                book.results.insert(cellKey(row, col), errorText(u8(r.body, 8)));
            }
        } else if (r.type == 0x0207 && pendingText >= 0) {   // STRING
            QList<QByteArray> parts{r.body};
            Record more;
            while (sheet.peek() == 0x003C && sheet.next(more)) parts << more.body;
            book.results.insert(quint64(pendingText), book.biff8 ? biff8String(parts, 0)
                                                                  : book.bytes.decode(r.body.mid(2, u16(r.body, 0))));
            pendingText = -1;
        } else if (r.type == 0x0205 && wanted) {   // BOOLERR
            book.results.insert(cellKey(row, col), u8(r.body, 7) ? errorText(u8(r.body, 6)) : Workbook::booleanText(u8(r.body, 6)));
        }
    }
    return book;
}

QString freexlText(int code)
{
    switch (code) {
    case FREEXL_FILE_NOT_FOUND: return QStringLiteral("文件不存在");
    case FREEXL_INSUFFICIENT_MEMORY: return QStringLiteral("内存不足");
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_INVALID_SIGNATURE:
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND: return QStringLiteral("文件不是EXCEL工作簿");
    case FREEXL_UNSUPPORTED_CHARSET:
    case FREEXL_INVALID_CHARACTER: return QStringLiteral("文件中的文字编码无法识别");
    default: return QStringLiteral("文件已损坏或格式无法识别（错误代码%1）").arg(code);
    }
}

struct FreeXlHandle {
    const void* h = nullptr;
    ~FreeXlHandle()
    {
        if (h) freexl_close(h);
    }
};

} // namespace

namespace Workbook {

Cells readXls(const QString& path, int columns)
{
    auto fail = [&path](int code) {
        return WorkbookError(QStringLiteral("无法读取EXCEL文件“%1”：%2。").arg(path, freexlText(code)));
    };
    const WorkbookError locked(QStringLiteral("无法读取EXCEL文件“%1”：工作簿设有密码。").arg(path));

    // Our own walk first: it is bounded, and it refuses a structure FreeXL might trip on.
    Book extra;
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw WorkbookError(QStringLiteral("无法打开文件“%1”：%2").arg(path, f.errorString()));
        const uchar* mapped = f.map(0, f.size());
        if (!mapped) throw fail(FREEXL_INSUFFICIENT_MEMORY);
        const QByteArray file = QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), f.size());
        try {
            const CompoundDocument doc(file);
            extra = readBook(doc.stream({QStringLiteral("Workbook"), QStringLiteral("Book")}), columns);
        } catch (const Damaged&) {
            throw WorkbookError(QStringLiteral("无法读取EXCEL文件“%1”：文件已损坏或格式无法识别。").arg(path));
        }
        if (extra.encrypted) throw locked;
    }

    FreeXlHandle book;
    int rc = freexl_open(QFile::encodeName(path).constData(), &book.h);
    if (rc != FREEXL_OK) throw fail(rc);

    unsigned int info = 0;
    if (freexl_get_info(book.h, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED) throw locked;
    unsigned int sheets = 0;
    if ((rc = freexl_get_info(book.h, FREEXL_BIFF_SHEET_COUNT, &sheets)) != FREEXL_OK) throw fail(rc);
    if (sheets == 0) throw WorkbookError(QStringLiteral("无法读取EXCEL文件“%1”：工作簿中没有工作表。").arg(path));

    const int active = extra.active < int(sheets) ? extra.active : 0;
    if ((rc = freexl_select_active_worksheet(book.h, quint16(active))) != FREEXL_OK) throw fail(rc);

    unsigned int rows = 0;
    unsigned short cols = 0;
    if ((rc = freexl_worksheet_dimensions(book.h, &rows, &cols)) != FREEXL_OK) throw fail(rc);
    if (rows > unsigned(MaxRows))
        throw beyondLimit(path, "行", MaxRows);
    const int readCols = qMin<int>(cols, columns);

    Cells out;
    for (unsigned int r = 0; r < rows; ++r) {
        QStringList line;
        line.reserve(columns);
        for (int c = 0; c < readCols; ++c) {
            // Formulas and booleans as read above (FreeXL gives no result, and 1 or 0).
            const auto result = extra.results.constFind(cellKey(int(r), c));
            if (result != extra.results.cend()) {
                line << *result;
                continue;
            }
            FreeXL_CellValue v;
            if ((rc = freexl_get_cell_value(book.h, r, quint16(c), &v)) != FREEXL_OK) throw fail(rc);
            QString text;
            switch (v.type) {
            case FREEXL_CELL_INT: text = QString::number(v.value.int_value); break;
            case FREEXL_CELL_DOUBLE: text = numberText(v.value.double_value); break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT: text = QString::fromUtf8(v.value.text_value); break;
            case FREEXL_CELL_DATE:
                text = dateTimeText(QDateTime(QDate::fromString(QString::fromLatin1(v.value.text_value), Qt::ISODate), QTime(0, 0)));
                break;
            case FREEXL_CELL_DATETIME:
                text = dateTimeText(QDateTime::fromString(QString::fromLatin1(v.value.text_value), QStringLiteral("yyyy-MM-dd HH:mm:ss")));
                break;
            case FREEXL_CELL_TIME:
                text = timeText(QTime::fromString(QString::fromLatin1(v.value.text_value), QStringLiteral("HH:mm:ss")));
                break;
            default: break;
            }
            line << text;
        }
        while (line.size() < columns) line << QString();
        // Below the heading, a row without column A ends the list.
        if (r >= 1 && line.at(0).isEmpty()) break;
        out << line;
    }
    return out;
}

}
