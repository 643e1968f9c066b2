// The binary .xls format, every version Excel opens: BIFF5 and BIFF8 workbooks in a compound
// document (or a bare workbook stream), and the single-sheet files and workbook bundles of
// Excel 2.1 to 4.0 (BIFF2 to BIFF4), which are bare record streams. The cells of the active
// sheet are read from the records themselves, each number's kind decided by the file's own
// cell styles and number formats. The walk follows the compound document's sector chains
// with a visited set and bounds every length by the file's size, so a damaged or hostile file
// is refused instead of looping; workbooks encrypted with the format's default password (a
// protected workbook structure) are decrypted.
#include "Workbook.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QStringDecoder>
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

    bool contains(const QString& name) const { return entry(name) >= 0; }

    // A stream by name; empty when there is none.
    QByteArray stream(const QString& name) const
    {
        const qint64 at = entry(name);
        if (at >= 0) {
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
    // Where the directory entry of a stream stands; -1 when there is none.
    qint64 entry(const QString& wanted) const
    {
        for (qint64 at = 0; at + 128 <= m_dir.size(); at += 128) {
            const int nameBytes = qMin<int>(u16(m_dir, at + 64), 64);
            const QString name = QString::fromUtf16(reinterpret_cast<const char16_t*>(m_dir.constData() + at),
                                                    qMax(0, nameBytes / 2 - 1));
            if (u8(m_dir, at + 66) == 2 && name.compare(wanted, Qt::CaseInsensitive) == 0) return at;
        }
        return -1;
    }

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
    // `whole`: a record that runs past the end of the stream is damage, not its last record.
    Records(const QByteArray& stream, qint64 at, bool whole = false) : m_stream(&stream), m_at(at), m_whole(whole) {}
    bool next(Record& r)
    {
        if (m_at < 0 || m_at + 4 > m_stream->size()) return false;
        r.type = u16(*m_stream, m_at);
        const quint16 length = u16(*m_stream, m_at + 2);
        if (m_whole && m_at + 4 + length > m_stream->size()) throw Damaged{};
        r.body = m_stream->mid(m_at + 4, length);
        m_at += 4 + length;
        return true;
    }
    // The body of `r`, just read, and of each CONTINUE record that carries its rest.
    QList<QByteArray> withContinues(const Record& r)
    {
        QList<QByteArray> parts{r.body};
        Record more;
        while (peek() == 0x003C && next(more)) parts << more.body;
        return parts;
    }
    // The type of the record that comes next (0 at the end).
    quint16 peek() const { return m_at + 4 <= m_stream->size() ? u16(*m_stream, m_at) : 0; }
    qint64 at() const { return m_at; }

private:
    const QByteArray* m_stream;
    qint64 m_at;
    bool m_whole;
};

// The records of one RC4-encrypted BIFF8 stream (MS-XLS, MS-OFFCRYPTO): the key of each
// block of 1024 bytes comes from the password, the salt and the block's number; record
// headers and a few records stay in the clear.
class Rc4 {
public:
    explicit Rc4(const QByteArray& key)
    {
        for (int k = 0; k < 256; ++k) m_s[k] = quint8(k);
        for (int k = 0, j = 0; k < 256; ++k) {
            j = (j + m_s[k] + quint8(key.at(k % key.size()))) & 255;
            std::swap(m_s[k], m_s[j]);
        }
    }
    void apply(char* data, qsizetype n)
    {
        for (qsizetype k = 0; k < n; ++k) {
            m_i = (m_i + 1) & 255;
            m_j = (m_j + m_s[m_i]) & 255;
            std::swap(m_s[m_i], m_s[m_j]);
            data[k] = char(quint8(data[k]) ^ m_s[(m_s[m_i] + m_s[m_j]) & 255]);
        }
    }
    QByteArray apply(QByteArray data)
    {
        apply(data.data(), data.size());
        return data;
    }

private:
    quint8 m_s[256];
    int m_i = 0, m_j = 0;
};

// The password every spreadsheet program tries first: a workbook whose structure is
// protected is stored encrypted with it, and opens without a question.
const QString DefaultPassword = QStringLiteral("VelvetSweatshop");

class Biff8Key {
public:
    // The key of a FILEPASS record for `password`; invalid when the password does not fit
    // or the encryption is not RC4.
    Biff8Key(const QByteArray& filepass, const QString& password)
    {
        const QByteArray pw(reinterpret_cast<const char*>(password.utf16()), password.size() * 2);
        if (u16(filepass, 0) != 1) return;   // XOR obfuscation
        const int major = u16(filepass, 2), minor = u16(filepass, 4);
        QByteArray verifier, hash;
        if (major == 1 && minor == 1 && filepass.size() >= 54) {
            const QByteArray salt = filepass.mid(6, 16);
            const QByteArray h0 = md5(pw).left(5);
            m_base = md5((h0 + salt).repeated(16)).left(5);
            Rc4 rc4(block(0));
            verifier = rc4.apply(filepass.mid(22, 16));
            hash = rc4.apply(filepass.mid(38, 16));
            m_valid = md5(verifier) == hash;
        } else if (major >= 2 && major <= 4 && minor == 2) {
            m_cryptoApi = true;
            const qint64 headerSize = u32(filepass, 10);
            if (headerSize < 32 || headerSize > filepass.size()) return;
            const int bits = int(u32(filepass, 14 + 16));
            m_keyBytes = bits == 0 ? 5 : qBound(5, bits / 8, 16);
            const qint64 v = 14 + headerSize;
            if (u32(filepass, v) != 16 || filepass.size() < v + 60) return;
            m_base = sha1(filepass.mid(v + 4, 16) + pw);
            Rc4 rc4(block(0));
            verifier = rc4.apply(filepass.mid(v + 20, 16));
            hash = rc4.apply(filepass.mid(v + 40, 20));
            m_valid = sha1(verifier) == hash;
        }
    }
    bool valid() const { return m_valid; }

    QByteArray block(quint32 number) const
    {
        QByteArray in = m_base;
        for (int k = 0; k < 4; ++k) in += char(number >> (8 * k));
        if (!m_cryptoApi) return md5(in);
        const QByteArray h = sha1(in);
        return m_keyBytes == 5 ? h.left(5) + QByteArray(11, '\0') : h.left(m_keyBytes);
    }

private:
    static QByteArray md5(const QByteArray& b) { return QCryptographicHash::hash(b, QCryptographicHash::Md5); }
    static QByteArray sha1(const QByteArray& b) { return QCryptographicHash::hash(b, QCryptographicHash::Sha1); }
    QByteArray m_base;
    bool m_cryptoApi = false;
    int m_keyBytes = 16;
    bool m_valid = false;
};

QByteArray decryptStream(const QByteArray& stream, const Biff8Key& key)
{
    constexpr int BlockSize = 1024;
    QByteArray out = stream;
    for (qint64 at = 0; at < out.size(); at += BlockSize)
        Rc4(key.block(quint32(at / BlockSize))).apply(out.data() + at, qMin<qint64>(BlockSize, out.size() - at));
    // What was never encrypted comes back from the original.
    for (qint64 at = 0; at + 4 <= stream.size();) {
        const quint16 type = u16(stream, at);
        const qint64 length = qMin<qint64>(u16(stream, at + 2), stream.size() - at - 4);
        qint64 clear = 0;
        switch (type) {
        case 0x0809: case 0x002F: case 0x00E1: case 0x0194: case 0x0195: case 0x0196: case 0x0138:
            clear = length;   // BOF, FILEPASS, INTERFACEHDR, USREXCL, FILELOCK, RRDINFO, RRDHEAD
            break;
        case 0x0085: clear = qMin<qint64>(4, length); break;   // BOUNDSHEET: the sheet's position
        }
        memcpy(out.data() + at, stream.constData() + at, size_t(4 + clear));
        at += 4 + length;
    }
    return out;
}

// What the records of a workbook tell: the globals, then the active sheet's values.
struct Book {
    int version = 8;                                 // BIFF version: 2, 3, 4, 5 or 8
    bool locked = false;                             // encrypted with a password of its own
    bool decrypted = false;                          // encrypted with the default password
    bool date1904 = false;
    int active = 0;
    bool activeIsChart = false;
    QStringDecoder bytes{QStringDecoder::Latin1, QStringDecoder::Flag::Stateless};   // 8-bit text of BIFF5 and older
    QHash<int, QString> formats;                     // the file's own number formats by ID
    int formatCount = 0;                             // BIFF2-4 number their formats in order
    QList<int> xfFormats;                            // number format of each cell style
    QList<quint32> sheetOffsets;                     // where each sheet's records start
    QList<quint8> sheetTypes;                        // 0 a worksheet, 2 a chart
    QStringList strings;                             // the shared strings
    QHash<quint64, QString> results;                 // values by row and column
    int rows = 0;                                    // rows up to the last value read

    bool biff8() const { return version == 8; }
    Workbook::ValueKind kindOfFormat(int id) const { return Workbook::formatKind(id, formats.value(id)); }
    Workbook::ValueKind kindOfStyle(int xf) const
    {
        return kindOfFormat(xf >= 0 && xf < xfFormats.size() ? xfFormats.at(xf) : 0);
    }
};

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

// The strings of an SST record and its CONTINUE records. Characters that go on in the next
// record are preceded there by their own byte of the wide flag; anything else runs on.
QStringList sharedStrings(const QList<QByteArray>& parts)
{
    QStringList out;
    int part = 0;
    qint64 at = 8;
    auto settle = [&] {
        while (part < parts.size() && at >= parts.at(part).size()) {
            at -= parts.at(part).size();
            ++part;
        }
        return part < parts.size();
    };
    auto byte = [&]() -> quint32 { return settle() ? u8(parts.at(part), at++) : 0; };
    auto word = [&] { return byte() | byte() << 8; };
    const quint32 total = u32(parts.value(0), 4);
    while (quint32(out.size()) < total && settle()) {
        const int count = int(word());
        const quint8 flags = quint8(byte());
        const qint64 runs = flags & 0x08 ? word() : 0;
        const qint64 extension = flags & 0x04 ? word() | word() << 16 : 0;
        bool wide = flags & 1;
        QString text;
        while (text.size() < count && part < parts.size()) {
            if (at >= parts.at(part).size()) {
                if (++part >= parts.size()) break;
                wide = u8(parts.at(part), 0) & 1;
                at = 1;
                continue;
            }
            text += wide ? QChar(char16_t(u16(parts.at(part), at))) : QChar(char16_t(u8(parts.at(part), at)));
            at += wide ? 2 : 1;
        }
        at += runs * 4 + extension;
        out << text;
    }
    return out;
}

// An RK number: 30 bits of an integer or of a double's high part, maybe divided by 100.
double rkNumber(quint32 rk)
{
    double v;
    if (rk & 2) {
        v = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
        memcpy(&v, &bits, sizeof v);
    }
    return rk & 1 ? v / 100 : v;
}

bool isBof(quint16 type) { return type == 0x0009 || type == 0x0209 || type == 0x0409 || type == 0x0809; }

// A record of the code page, the date system, a number format or a cell style; false for
// any other. BIFF2-4 number their formats in the order of the records.
bool styleRecord(Book& book, const Record& r)
{
    switch (r.type) {
    case 0x0042: {   // CODEPAGE
        const int cp = u16(r.body, 0);
        QStringDecoder d(cp == 936 ? "GBK" : cp == 950 ? "Big5" : qPrintable(QStringLiteral("windows-%1").arg(cp)),
                         QStringDecoder::Flag::Stateless);
        if (d.isValid() && cp != 1200) book.bytes = std::move(d);
        break;
    }
    case 0x0022: book.date1904 = u16(r.body, 0) == 1; break;   // DATEMODE
    case 0x001E:                                                // FORMAT, BIFF2 and BIFF3
        book.formats.insert(book.formatCount++, book.bytes.decode(r.body.mid(1, u8(r.body, 0))));
        break;
    case 0x041E:                                                // FORMAT, BIFF4 on
        if (book.version == 8) book.formats.insert(u16(r.body, 0), biff8String({r.body}, 2));
        else book.formats.insert(book.version == 4 ? book.formatCount++ : u16(r.body, 0),
                                 book.bytes.decode(r.body.mid(3, u8(r.body, 2))));
        break;
    case 0x0043: book.xfFormats << (u8(r.body, 2) & 0x3F); break;   // XF, BIFF2
    case 0x0243:                                                      // XF, BIFF3
    case 0x0443: book.xfFormats << u8(r.body, 1); break;              // XF, BIFF4
    case 0x00E0: book.xfFormats << u16(r.body, 2); break;             // XF, BIFF5 and BIFF8
    default: return false;
    }
    return true;
}

// The values of one sheet, its BOF record just read; a chart inside it is a substream of
// its own (BOF to EOF). In BIFF2-4 the sheet also holds the formats and styles.
void readCells(Book& book, Records& sheet, int columns)
{
    auto put = [&](int row, int col, const QString& text) {
        if (col >= columns || row >= Workbook::MaxRows) return;
        book.results.insert(cellKey(row, col), text);
        book.rows = qMax(book.rows, row + 1);
    };
    auto number = [&](int row, int col, Workbook::ValueKind kind, double v) {
        put(row, col, Workbook::valueText(v, kind, book.date1904));
    };
    auto real = [](const QByteArray& body, qint64 at) {
        double v = 0;
        if (at + qint64(sizeof v) <= body.size()) memcpy(&v, body.constData() + at, sizeof v);
        return v;
    };
    // An 8-bit string: its count (1 or 2 bytes), then the bytes. Decoded into a QString here:
    // the decoder's own result would still refer to the bytes taken out of the record.
    auto text8 = [&](const QByteArray& body, qint64 at, int countBytes = 2) -> QString {
        return book.bytes.decode(body.mid(at + countBytes, countBytes == 1 ? u8(body, at) : u16(body, at)));
    };
    qint64 pendingText = -1;
    // A formula's last result, at `at`: a number, or a marker for a boolean, an error, or a
    // text that follows in a STRING record. A formula marked to be calculated when the file
    // opens carries no result a spreadsheet shows (JExcelApi writes 4 for every formula so):
    // it has none, as a formula written without one.
    auto formula = [&](int row, int col, Workbook::ValueKind kind, const QByteArray& body, qint64 at, bool calcOnLoad) {
        pendingText = -1;
        if (col >= columns || body.size() < at + 8) return;
        if (calcOnLoad) put(row, col, QString());
        else if (u16(body, at + 6) != 0xFFFF) number(row, col, kind, real(body, at));
        else if (u8(body, at) == 0) pendingText = qint64(cellKey(row, col));
        else if (u8(body, at) == 1) put(row, col, Workbook::booleanText(u8(body, at + 2)));
        else if (u8(body, at) == 2) put(row, col, errorText(u8(body, at + 2)));
        else put(row, col, QString());
    };
    auto pendingPut = [&](const QString& text) {
        if (pendingText >= 0) put(int(pendingText >> 16), int(pendingText & 0xFFFF), text);
        pendingText = -1;
    };
    const bool old = book.version <= 4;
    int depth = 0;
    Record r;
    while (sheet.next(r)) {
        if (isBof(r.type)) {
            ++depth;
            continue;
        }
        if (r.type == 0x000A) {
            if (depth-- == 0) break;
            continue;
        }
        if (depth > 0 || (old && styleRecord(book, r))) continue;
        const int row = u16(r.body, 0);
        const int col = u16(r.body, 2);
        // Writers of Excel 3.0 and 4.0 files (npm's xlsx) put BIFF2 cell records after the BOF.
        if (book.version == 2 || (old && r.type >= 0x0002 && r.type <= 0x0007)) {
            // BIFF2 cells carry three bytes of attributes, the number format in the second.
            const Workbook::ValueKind kind = book.kindOfFormat(u8(r.body, 5) & 0x3F);
            switch (r.type) {
            case 0x0002: number(row, col, kind, u16(r.body, 7)); break;             // INTEGER
            case 0x0003: number(row, col, kind, real(r.body, 7)); break;            // NUMBER
            case 0x0004: put(row, col, text8(r.body, 7, 1)); break;                 // LABEL
            case 0x0005:                                                           // BOOLERR
                put(row, col, u8(r.body, 8) ? errorText(u8(r.body, 7)) : Workbook::booleanText(u8(r.body, 7)));
                break;
            case 0x0006: formula(row, col, kind, r.body, 7, false); break;          // FORMULA
            case 0x0007: pendingPut(text8(r.body, 0, 1)); break;                    // STRING
            }
            continue;
        }
        const int xf = u16(r.body, 4);
        switch (r.type) {
        case 0x0006: case 0x0206: case 0x0406:   // FORMULA (BIFF5 and 8, 3, 4)
            // Its option flags: 1 calculate always (Excel's volatile NOW(), its result still
            // the last one), 2 calculate on open, 8 shared.
            formula(row, col, book.kindOfStyle(xf), r.body, 6, u16(r.body, 14) & 0x0002);
            break;
        case 0x0207:   // STRING
            if (pendingText >= 0) pendingPut(book.biff8() ? biff8String(sheet.withContinues(r), 0) : text8(r.body, 0));
            break;
        case 0x0205:   // BOOLERR
            put(row, col, u8(r.body, 7) ? errorText(u8(r.body, 6)) : Workbook::booleanText(u8(r.body, 6)));
            break;
        case 0x00D6:   // RSTRING: text in more than one font
            put(row, col, book.biff8() ? biff8String({r.body}, 6) : text8(r.body, 6));
            break;
        case 0x00FD: {   // LABELSST
            const quint32 index = u32(r.body, 6);
            if (index >= quint32(book.strings.size())) throw Damaged{};
            put(row, col, book.strings.at(index));
            break;
        }
        case 0x0204:   // LABEL
            put(row, col, book.biff8() ? biff8String(sheet.withContinues(r), 6) : text8(r.body, 6));
            break;
        case 0x0203:   // NUMBER
            if (r.body.size() >= 14) number(row, col, book.kindOfStyle(xf), real(r.body, 6));
            break;
        case 0x027E:   // RK
            number(row, col, book.kindOfStyle(xf), rkNumber(u32(r.body, 6)));
            break;
        case 0x00BD:   // MULRK: (style, RK) from column `col` on
            for (qint64 at = 4, c = col; at + 6 <= r.body.size() - 2 && c < columns; at += 6, ++c)
                number(row, int(c), book.kindOfStyle(u16(r.body, at)), rkNumber(u32(r.body, at + 2)));
            break;
        }
    }
}

// A BIFF5 or BIFF8 workbook stream: the globals, then the active sheet's values.
Book readBook(const QByteArray& original, int columns)
{
    Book book;
    QByteArray plain;
    const QByteArray* stream = &original;
    Records globals(original, 0);
    Record r;
    bool first = true;
    while (globals.next(r) && r.type != 0x000A) {
        switch (r.type) {
        case 0x0809:   // BOF
            if (first) book.version = u16(r.body, 0) >= 0x0600 ? 8 : 5;
            break;
        case 0x002F:   // FILEPASS: the rest is encrypted
            if (!book.decrypted) {
                const Biff8Key key(r.body, DefaultPassword);
                if (!key.valid()) {
                    book.locked = true;
                    return book;
                }
                plain = decryptStream(original, key);
                stream = &plain;
                globals = Records(plain, globals.at());
                book.decrypted = true;
            }
            break;
        case 0x003D: book.active = u16(r.body, 10); break;              // WINDOW1: itabCur
        case 0x0085:                                                     // BOUNDSHEET
            book.sheetOffsets << u32(r.body, 0);
            book.sheetTypes << u8(r.body, 5);
            break;
        case 0x00FC:   // SST
            if (book.biff8()) book.strings = sharedStrings(globals.withContinues(r));
            break;
        default: styleRecord(book, r);
        }
        first = false;
    }

    if (book.active < 0 || book.active >= book.sheetOffsets.size()) book.active = 0;
    if (book.sheetOffsets.isEmpty()) return book;
    book.activeIsChart = book.sheetTypes.at(book.active) == 2;
    Records sheet(*stream, book.sheetOffsets.at(book.active));
    // Each sheet's records begin with its BOF record; anywhere else the file is damaged.
    if (!sheet.next(r) || r.type != 0x0809) throw Damaged{};
    readCells(book, sheet, columns);
    return book;
}

// A bare BIFF2, BIFF3 or BIFF4 stream: one sheet, or an Excel 4.0 workbook bundle whose
// sheets follow its globals, each behind a record naming it; the first worksheet is read.
Book readOldBook(const QByteArray& file, int columns)
{
    Book book;
    // The file is the stream: a record it cuts short is damage.
    Records records(file, 0, true);
    Record r;
    bool first = true;
    for (int depth = 0; records.next(r); first = false) {
        if (r.type == 0x000A) {
            depth = qMax(0, depth - 1);
            continue;
        }
        if (!isBof(r.type)) {
            if (depth == 0) styleRecord(book, r);   // the bundle's globals: code page, date system
            continue;
        }
        book.version = r.type == 0x0009 ? 2 : r.type == 0x0209 ? 3 : 4;
        const quint16 kind = u16(r.body, 2);
        if (depth == 0 && (kind == 0x0010 || kind == 0x0040)) {   // a worksheet or a macro sheet
            // Each sheet brings its own formats and styles.
            book.formats.clear();
            book.formatCount = 0;
            book.xfFormats.clear();
            book.sheetOffsets << quint32(records.at());
            readCells(book, records, columns);
            return book;
        }
        if (first && kind == 0x0020) {   // a file of one chart
            book.sheetOffsets << 0;
            book.activeIsChart = true;
            return book;
        }
        if (kind != 0x0100) ++depth;   // a chart or other sheet of the bundle: passed over
    }
    return book;
}

// The active sheet's rows as read by readBook.
void ownCells(const Book& book, int columns, const Workbook::RowSink& sink)
{
    for (int r = 0; r < book.rows; ++r) {
        QStringList line;
        line.reserve(columns);
        for (int c = 0; c < columns; ++c) line << book.results.value(cellKey(r, c));
        // Below the heading, a row without column A ends the list.
        if (r >= 1 && line.at(0).isEmpty()) break;
        sink(line);
    }
}

} // namespace

namespace Workbook {

bool isBiffStream(const QByteArray& head)
{
    const quint16 type = u16(head, 0), length = u16(head, 2), kind = u16(head, 6);
    const bool sheet = kind == 0x0010 || kind == 0x0020 || kind == 0x0040;
    switch (type) {
    case 0x0009: return length == 4 && sheet;
    case 0x0209: return length == 6 && sheet;
    case 0x0409: return length == 6 && (sheet || kind == 0x0100);
    case 0x0809: return length >= 8 && length <= 20 && kind == 0x0005;
    default: return false;
    }
}

void readXls(const QString& path, int columns, const RowSink& sink)
{
    const WorkbookError locked(QStringLiteral("无法读取EXCEL文件“%1”：工作簿设有密码。").arg(path));
    const WorkbookError damaged(QStringLiteral("无法读取EXCEL文件“%1”：文件已损坏或格式无法识别。").arg(path));

    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw cannotOpen(path, f.errorString());
    if (f.size() == 0) throw notWorkbook(path);
    const uchar* mapped = f.map(0, f.size());
    if (!mapped) throw WorkbookError(QStringLiteral("无法读取EXCEL文件“%1”：内存不足。").arg(path));
    const QByteArray file = QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), f.size());
    Book book;
    try {
        if (isCompoundDocument(file)) {
            const CompoundDocument doc(file);
            // A .xlsx with a password to open is a compound document of its encrypted package.
            if (doc.contains(QStringLiteral("EncryptedPackage"))) throw locked;
            // A file that holds both a BIFF8 and a BIFF5 copy is read from the BIFF8 one.
            QByteArray stream = doc.stream(QStringLiteral("Workbook"));
            if (stream.isEmpty()) stream = doc.stream(QStringLiteral("Book"));
            if (stream.isEmpty()) throw notWorkbook(path);
            book = readBook(stream, columns);
        } else if (u16(file, 0) == 0x0809) {
            book = readBook(file, columns);
        } else {
            book = readOldBook(file, columns);
        }
    } catch (const Damaged&) {
        throw damaged;
    }
    if (book.locked) throw locked;
    if (book.sheetOffsets.isEmpty()) throw noSheets(path);
    if (book.activeIsChart) throw chartSheet(path);
    ownCells(book, columns, sink);
}

}
