// The binary .xls format: FreeXL reads the cells; the active sheet is taken from the
// workbook's window record, which FreeXL does not report, by walking the compound document
// to the workbook stream.
#include "Workbook.h"

#include <QFile>
#include <freexl.h>

namespace {

// Little-endian values; outside the data they read as "no sector" and 0.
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

// A compound document as far as reading one named stream needs. Every step is bounded, so a
// damaged file gives an empty stream, never a loop.
class CompoundDocument {
public:
    explicit CompoundDocument(const QByteArray& file) : m_file(file)
    {
        if (file.size() < 512) return;
        const int shift = u16(file, 0x1E);
        if (shift != 9 && shift != 12) return;
        m_sector = 1 << shift;
        m_miniSector = 1 << qBound(6, int(u16(file, 0x20)), 12);
        m_miniCutoff = u32(file, 0x38);
        readFat();
        m_dir = chain(u32(file, 0x30));
    }

    QByteArray stream(const QStringList& names) const
    {
        if (m_sector == 0) return {};
        for (qint64 at = 0; at + 128 <= m_dir.size(); at += 128) {
            const int nameBytes = qMin<int>(u16(m_dir, at + 64), 64);
            const QString name = QString::fromUtf16(reinterpret_cast<const char16_t*>(m_dir.constData() + at),
                                                    qMax(0, nameBytes / 2 - 1));
            const int type = quint8(m_dir.at(at + 66));
            const quint32 start = u32(m_dir, at + 116);
            const quint32 size = u32(m_dir, at + 120);
            if (type != 2 || !names.contains(name, Qt::CaseInsensitive)) continue;
            if (size >= m_miniCutoff) return chain(start).left(size);
            return miniChain(rootStream(), start).left(size);
        }
        return {};
    }

private:
    QByteArray sector(quint32 id) const
    {
        const qint64 at = (qint64(id) + 1) * m_sector;
        return at + m_sector <= m_file.size() ? m_file.mid(at, m_sector) : QByteArray();
    }

    void readFat()
    {
        QList<quint32> fatSectors;
        for (int i = 0; i < 109; ++i) fatSectors << u32(m_file, 0x4C + 4 * i);
        quint32 difat = u32(m_file, 0x44);
        const int perSector = m_sector / 4;
        for (int guard = 0; difat < EndOfChain && guard < 1 << 16; ++guard) {
            const QByteArray s = sector(difat);
            if (s.isEmpty()) break;
            for (int i = 0; i < perSector - 1; ++i) fatSectors << u32(s, 4 * i);
            difat = u32(s, 4 * (perSector - 1));
        }
        for (quint32 id : fatSectors) {
            if (id >= EndOfChain - 2) continue;   // free, end of chain and the FAT's own marks
            const QByteArray s = sector(id);
            for (int i = 0; i + 4 <= s.size(); i += 4) m_fat << u32(s, i);
        }
    }

    QByteArray chain(quint32 start) const
    {
        QByteArray out;
        for (qsizetype steps = 0; start < quint32(m_fat.size()) && steps <= m_fat.size(); ++steps) {
            const QByteArray s = sector(start);
            if (s.isEmpty()) break;
            out += s;
            start = m_fat.at(start);
        }
        return out;
    }

    // The mini sectors live in the root entry's stream (the first directory entry).
    QByteArray rootStream() const
    {
        return m_dir.size() >= 128 ? chain(u32(m_dir, 116)).left(u32(m_dir, 120)) : QByteArray();
    }

    QByteArray miniChain(const QByteArray& ministream, quint32 start) const
    {
        const QByteArray miniFatBytes = chain(u32(m_file, 0x3C));
        QList<quint32> miniFat;
        for (int i = 0; i + 4 <= miniFatBytes.size(); i += 4) miniFat << u32(miniFatBytes, i);
        QByteArray out;
        for (qsizetype steps = 0; start < quint32(miniFat.size()) && steps <= miniFat.size(); ++steps) {
            const qint64 at = qint64(start) * m_miniSector;
            if (at + m_miniSector > ministream.size()) break;
            out += ministream.mid(at, m_miniSector);
            start = miniFat.at(start);
        }
        return out;
    }

    const QByteArray& m_file;
    int m_sector = 0;
    int m_miniSector = 64;
    quint32 m_miniCutoff = 4096;
    QList<quint32> m_fat;
    QByteArray m_dir;
};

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

int xlsActiveSheet(const QByteArray& file)
{
    const CompoundDocument doc(file);
    const QByteArray book = doc.stream({QStringLiteral("Workbook"), QStringLiteral("Book")});
    // The globals come first: records up to the first end-of-file record.
    for (qint64 at = 0; at + 4 <= book.size();) {
        const quint16 type = u16(book, at);
        const quint16 length = u16(book, at + 2);
        if (type == 0x000A) break;                          // EOF
        if (type == 0x003D && length >= 12) return u16(book, at + 4 + 10);   // WINDOW1: itabCur
        at += 4 + length;
    }
    return 0;
}

Cells readXls(const QString& path, int columns)
{
    auto fail = [&path](int code) {
        return WorkbookError(QStringLiteral("无法读取EXCEL文件“%1”：%2。").arg(path, freexlText(code)));
    };
    FreeXlHandle book;
    int rc = freexl_open(QFile::encodeName(path).constData(), &book.h);
    if (rc != FREEXL_OK) throw fail(rc);

    unsigned int info = 0;
    if (freexl_get_info(book.h, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED)
        throw WorkbookError(QStringLiteral("无法读取EXCEL文件“%1”：工作簿设有密码。").arg(path));
    unsigned int sheets = 0;
    if ((rc = freexl_get_info(book.h, FREEXL_BIFF_SHEET_COUNT, &sheets)) != FREEXL_OK) throw fail(rc);
    if (sheets == 0) throw WorkbookError(QStringLiteral("无法读取EXCEL文件“%1”：工作簿中没有工作表。").arg(path));

    int active = 0;
    {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) active = xlsActiveSheet(f.readAll());
    }
    if (active < 0 || active >= int(sheets)) active = 0;
    if ((rc = freexl_select_active_worksheet(book.h, quint16(active))) != FREEXL_OK) throw fail(rc);

    unsigned int rows = 0;
    unsigned short cols = 0;
    if ((rc = freexl_worksheet_dimensions(book.h, &rows, &cols)) != FREEXL_OK) throw fail(rc);
    const int readCols = qMin<int>(cols, columns);

    Cells out;
    int lastFilled = -1;
    out.reserve(rows);
    for (unsigned int r = 0; r < rows; ++r) {
        QStringList line;
        line.reserve(columns);
        for (int c = 0; c < readCols; ++c) {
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
            if (!text.isEmpty()) lastFilled = int(r);
            line << text;
        }
        while (line.size() < columns) line << QString();
        out << line;
    }
    out.resize(lastFilled + 1);
    return out;
}

}
