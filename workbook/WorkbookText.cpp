// Comma- or tab-separated text saved under a workbook's name, read as a spreadsheet opens it
// in a Chinese setting: UTF-8 or UTF-16 by a byte-order mark, else UTF-8 when the file is
// valid UTF-8, else GB18030; fields quoted as RFC 4180 has it; each field kept as its text.
#include "WorkbookTextFile.h"

namespace Workbook {

namespace {

constexpr qint64 BlockSize = 1 << 20;

bool isControl(char16_t c)
{
    return (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r' && c != u'\f') || c == 0x7F;
}

} // namespace

TextFile::TextFile(const QString& path) : m_path(path), m_file(path)
{
    if (!m_file.open(QIODevice::ReadOnly))
        throw cannotOpen(path, m_file.errorString());
    m_head = m_file.read(HeadSize);
}

TextFile::TextFile(QIODevice& source, const QString& path) : m_path(path), m_source(&source)
{
    m_head = source.read(HeadSize);
}

QByteArray TextFile::encodingOfBom(const QByteArray& head, int* length)
{
    int n = 0;
    QByteArray name;
    if (head.startsWith("\xEF\xBB\xBF")) {
        n = 3;
        name = "UTF-8";
    } else if (head.startsWith(QByteArrayView("\xFF\xFE\0\0", 4)) || head.startsWith(QByteArrayView("\0\0\xFE\xFF", 4))) {
        n = 4;
        name = head.at(0) ? "UTF-32LE" : "UTF-32BE";
    } else if (head.startsWith("\xFF\xFE")) {
        n = 2;
        name = "UTF-16LE";
    } else if (head.startsWith("\xFE\xFF")) {
        n = 2;
        name = "UTF-16BE";
    }
    if (length) *length = n;
    return name;
}

QByteArray TextFile::encodingOfLabel(QByteArrayView label)
{
    const QByteArray name = label.trimmed().toByteArray().toLower();
    if (name.isEmpty() || name.size() > 40) return {};
    static const char* const gb[] = {"gb2312", "gbk", "x-gbk", "gb_2312", "gb_2312-80", "csgb2312", "cp936", "ms936",
                                     "windows-936", "chinese", "iso-ir-58", "csiso58gb231280", "gb18030", "x-euc-cn", "euc-cn"};
    for (const char* g : gb)
        if (name == g) return "GB18030";
    // A page that is read as bytes cannot be UTF-16 without its mark (as browsers take it).
    if (name.startsWith("utf-16") || name == "unicode" || name == "utf8" || name == "utf-8") return "UTF-8";
    QStringDecoder known(name.constData());
    return known.isValid() ? name : QByteArray();
}

bool TextFile::wholeFileIsUtf8()
{
    m_source->seek(0);
    QStringDecoder utf8(QStringConverter::Utf8);
    for (;;) {
        const QByteArray bytes = m_source->read(BlockSize);
        if (bytes.isEmpty()) break;
        const QString text = utf8.decode(bytes);
        if (utf8.hasError()) return false;
    }
    return true;
}

void TextFile::decode(QByteArrayView label)
{
    int bom = 0;
    m_encoding = encodingOfBom(m_head, &bom);
    if (m_encoding.isEmpty() && !label.isEmpty()) m_encoding = encodingOfLabel(label);
    if (m_encoding.isEmpty()) m_encoding = wholeFileIsUtf8() ? "UTF-8" : "GB18030";
    m_decoder = QStringDecoder(m_encoding.constData());
    m_source->seek(bom);
}

bool TextFile::next(QString& block)
{
    const QByteArray bytes = m_source->read(BlockSize);
    if (bytes.isEmpty()) {
        if (m_file.error() != QFileDevice::NoError || (m_source != &m_file && !m_source->atEnd()))
            throw WorkbookError(QStringLiteral("无法读取文件“%1”：%2").arg(m_path, m_source->errorString()));
        return false;
    }
    block = m_held + QString(m_decoder.decode(bytes));
    m_held.clear();
    // A character in two halves between blocks stays whole.
    if (!block.isEmpty() && block.back().isHighSurrogate() && !m_source->atEnd()) {
        m_held = block.back();
        block.chop(1);
    }
    return true;
}

bool looksLikeText(const QByteArray& head)
{
    if (head.isEmpty()) return false;
    // Pictures and documents whose first bytes could pass for text.
    static const QByteArray signatures[] = {"%PDF-", "\x89PNG", "\xFF\xD8\xFF", "GIF87a", "GIF89a", "{\\rtf", "%!PS-Adobe"};
    for (const QByteArray& s : signatures)
        if (head.startsWith(s)) return false;
    // A single-file web page (MIME parts) reads as no rows of text.
    if (head.first(qMin<qsizetype>(head.size(), 13)).toLower() == "mime-version:") return false;
    int bom = 0;
    const QByteArray encoding = TextFile::encodingOfBom(head, &bom);
    QString text;
    qsizetype invalid = 0;
    if (encoding.startsWith("UTF-16")) {
        QStringDecoder utf16(encoding.constData());
        text = utf16.decode(QByteArrayView(head).sliced(bom, (head.size() - bom) & ~qsizetype(1)));
        if (utf16.hasError()) return false;
    } else {
        if (head.contains('\0')) return false;
        QStringDecoder utf8(QStringConverter::Utf8);
        text = utf8.decode(QByteArrayView(head).sliced(bom));
        if (utf8.hasError()) {
            if (bom) return false;
            // A byte that is no GB18030 reads as U+FFFD, as in a web page; text has few of them.
            QStringDecoder gb18030("GB18030");
            text = gb18030.decode(head);
            invalid = text.count(QChar(QChar::ReplacementCharacter));
        }
    }
    // Markup that is no web page (XML of another kind) is not read as rows of text.
    if (QStringView(text).trimmed().startsWith(u'<')) return false;
    qsizetype controls = 0;
    for (const QChar c : std::as_const(text))
        if (c.unicode() == 0 || isControl(c.unicode())) ++controls;
    return controls * 100 <= text.size() && invalid * 20 <= text.size();
}

void readText(const QString& path, int columns, const RowSink& sink)
{
    TextFile file(path);
    file.decode();

    enum { FieldStart, Plain, Quoted, QuoteInQuoted } state = FieldStart;
    const QStringList emptyLine(columns, QString());
    QStringList line = emptyLine;
    QString field;
    int col = 0;
    int row = 0;
    bool inRow = false;     // something read since the last line end
    bool skipLf = false;    // after a CR: a LF belongs to the same line end
    char16_t separator = 0;
    bool stop = false;

    auto endField = [&] {
        if (col >= MaxColumns) throw beyondLimit(path, "列", MaxColumns);
        if (col < columns) line[col] = textFormulaValue(field);
        ++col;
        field.clear();
        state = FieldStart;
    };
    auto endRow = [&] {
        endField();
        if (row >= MaxRows) throw beyondLimit(path, "行", MaxRows);
        // Below the heading, a row without column A ends the list.
        if (row >= 1 && line.at(0).isEmpty()) {
            stop = true;
            return;
        }
        sink(line);
        ++row;
        line = emptyLine;
        col = 0;
        inRow = false;
    };
    auto add = [&](QChar c) {
        if (field.size() >= TextFile::MaxCellChars) throw file.tooLong();
        field += c;
    };

    QString block;
    while (!stop && file.next(block)) {
        if (!separator) {
            // Tab-separated when the first line holds a tab, whatever commas it holds too (a
            // heading "客户名称(全称,必填)", a name in the first row of a tab-separated export).
            qsizetype end = 0;
            while (end < block.size() && block.at(end) != u'\n' && block.at(end) != u'\r') ++end;
            separator = QStringView(block).first(end).contains(u'\t') ? u'\t' : u',';
        }
        for (qsizetype i = 0; i < block.size() && !stop; ++i) {
            const QChar c = block.at(i);
            if (skipLf) {
                skipLf = false;
                if (c == u'\n') continue;
            }
            const bool lineEnd = c == u'\n' || c == u'\r';
            if (!lineEnd) inRow = true;
            switch (state) {
            case QuoteInQuoted:
                if (c == u'"') {
                    add(c);
                    state = Quoted;
                    continue;
                }
                // What follows the closing quote up to the separator belongs to the field.
                state = Plain;
                break;
            case Quoted:
                if (c == u'"') {
                    state = QuoteInQuoted;
                } else if (c == u'\r') {
                    // A line break inside a cell is LF, however the file ends its lines.
                    add(u'\n');
                    skipLf = true;
                } else {
                    add(c);
                }
                continue;
            case FieldStart:
                if (c == u'"') {
                    state = Quoted;
                    continue;
                }
                state = Plain;
                break;
            case Plain: break;
            }
            if (c == separator) {
                endField();
            } else if (lineEnd) {
                endRow();
                skipLf = c == u'\r';
            } else {
                add(c);
            }
        }
    }
    if (!stop && (inRow || state != FieldStart)) endRow();
}

}
