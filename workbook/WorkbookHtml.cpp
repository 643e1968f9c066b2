// A web page's table saved under a workbook's name, the "Excel" export of many web systems:
// read with libxml2's HTML parser as a stream of events, so no page is held whole, each row
// handed on when it ends. The page is decoded here (its charset, GB2312 and GBK read as
// GB18030) and given to the parser as UTF-8, which it is told not to second-guess.
#include "WorkbookTextFile.h"

#include <QRegularExpression>
#include <cstring>
#include <exception>
#include <libxml/HTMLparser.h>

namespace Workbook {

namespace {

// The parser holds a text or a tag until its end has come, so a run without '<' longer than
// TextLimit is refused rather than gathered; so is a run without '>' longer than TagLimit:
// the parser compares each attribute of a tag with all before it, and no spreadsheet's tag
// or cell text comes near it (a cell holds 32,767 characters).
constexpr qsizetype TextLimit = qsizetype(8) << 20;
constexpr qsizetype TagLimit = qsizetype(128) << 10;
// The parser's own work grows with these, so a small hostile page could keep it busy for
// minutes: it compares each attribute of a tag with all before it, and looks for each end
// tag through all open elements, to the bottom when the end tag matches none. No page a
// spreadsheet opens comes near them (browsers stop building the tree at 512 levels).
constexpr int MaxAttributes = 256;
constexpr int MaxOpenElements = 512;
constexpr qint64 UnmatchedEndTagWork = qint64(1) << 25;   // open elements looked through in all
// Spans as browsers bound them.
constexpr int MaxColSpan = 1000;
constexpr int MaxRowSpan = 65534;

bool is(const xmlChar* name, const char* what) { return std::strcmp(reinterpret_cast<const char*>(name), what) == 0; }

bool isAnyOf(const xmlChar* name, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (is(name, n)) return true;
    return false;
}

// Elements whose text the page does not show.
bool isHidden(const xmlChar* name) { return isAnyOf(name, {"script", "style", "template", "title"}); }
// Elements a browser starts on a line of their own.
bool isBlock(const xmlChar* name)
{
    return isAnyOf(name, {"p", "div", "li", "ul", "ol", "tr", "h1", "h2", "h3", "h4", "h5", "h6", "blockquote", "pre",
                          "dl", "dt", "dd", "hr", "center", "address"});
}

// A span by its leading digits, as browsers read it: 1 without any, at most `most`.
int spanOf(const xmlChar** attrs, const char* name, int most)
{
    for (int i = 0; attrs && attrs[i]; i += 2) {
        if (!is(attrs[i], name) || !attrs[i + 1]) continue;
        const char* at = reinterpret_cast<const char*>(attrs[i + 1]);
        while (*at == ' ' || *at == '\t' || *at == '\n' || *at == '\r' || *at == '\f') ++at;
        if (*at == '+') ++at;
        int n = 0;
        for (; *at >= '0' && *at <= '9'; ++at) n = qMin(n * 10 + (*at - '0'), most);
        return qMax(n, 1);
    }
    return 1;
}

// The encoding a page names in its first bytes: a <meta charset>, the charset of a
// <meta http-equiv> content, or an XML declaration's encoding.
QByteArray declaredEncoding(const QByteArray& head)
{
    static const QRegularExpression meta(QStringLiteral(R"(<meta\s[^>]*?charset\s*=\s*["']?\s*([A-Za-z0-9._:-]+))"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression xmlDeclaration(QStringLiteral(R"(^\s*<\?xml\s[^>]*?encoding\s*=\s*["']([A-Za-z0-9._:-]+))"));
    const QString text = QString::fromLatin1(head);
    QRegularExpressionMatch m = xmlDeclaration.match(text);
    if (!m.hasMatch()) m = meta.match(text);
    return m.hasMatch() ? m.captured(1).toLatin1() : QByteArray();
}

// Whether the page's runs of text and tags stay within what the parser is given at once:
// a run without '<' at most TextLimit, without '>' at most TagLimit, a tag at most
// MaxAttributes attributes (counted as names outside quoted values).
class TagBounds {
public:
    bool take(QByteArrayView bytes)
    {
        for (const char c : bytes) {
            m_sinceLt = c == '<' ? 0 : m_sinceLt + 1;
            m_sinceGt = c == '>' ? 0 : m_sinceGt + 1;
            if (m_sinceLt > TextLimit || m_sinceGt > TagLimit) return false;
            if (!tag(c)) return false;
        }
        return true;
    }

private:
    bool tag(char c)
    {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
        if (m_quote) {
            if (c == m_quote) m_quote = 0;
        } else if (m_afterLt) {
            // Only a start tag has attributes; a comment, a declaration or text is no tag.
            m_inTag = letter;
            m_attributes = 0;
            m_afterBlank = false;
        } else if (m_inTag) {
            if (c == '>') {
                m_inTag = false;
            } else if (c == '"' || c == '\'') {
                m_quote = c;
            } else if (blank) {
                m_afterBlank = true;
            } else {
                if (m_afterBlank && c != '=' && c != '/' && ++m_attributes > MaxAttributes) return false;
                m_afterBlank = false;
            }
        }
        m_afterLt = !m_quote && c == '<';
        return true;
    }

    qsizetype m_sinceLt = 0;
    qsizetype m_sinceGt = 0;
    bool m_afterLt = false;
    bool m_inTag = false;
    bool m_afterBlank = false;
    char m_quote = 0;
    int m_attributes = 0;
};

// Whether the encoding a page names can be the page's own: the label was read from the page's
// bytes as ASCII, so an encoding in which that markup is not itself (UTF-32, EBCDIC, BOCU-1)
// cannot be, and would turn the page into other characters. A byte-order mark decides over
// the label; a label no decoder knows is passed over, as browsers do.
bool canBePagesEncoding(const QByteArray& head, const QByteArray& label)
{
    if (label.isEmpty() || !TextFile::encodingOfBom(head).isEmpty()) return true;
    const QByteArray encoding = TextFile::encodingOfLabel(label);
    if (encoding.isEmpty()) return true;
    static const QByteArray markup = "<meta charset=\"x\"><table class='t'><tr><td>Az 09 -_.:;,&#!?</td></tr></table>\r\n";
    QStringDecoder decoder(encoding.constData());
    const QString text = decoder.decode(markup);
    return !decoder.hasError() && text == QLatin1String(markup);
}

// The first table of the page, laid out as a spreadsheet lays it out: each cell at the first
// column of its row that no span from a row above covers, a span leaving the cells it covers
// empty. A table inside a cell is that cell's text.
class TableReader {
public:
    TableReader(TextFile& file, int columns, const RowSink& sink)
        : m_file(file), m_columns(columns), m_sink(sink), m_emptyLine(columns, QString())
    {
    }

    void read()
    {
        xmlInitParser();
        htmlSAXHandler handler;
        std::memset(&handler, 0, sizeof handler);
        handler.initialized = XML_SAX2_MAGIC;   // so the structured error handler is used
        handler.startElement = [](void* self, const xmlChar* name, const xmlChar** attrs) {
            static_cast<TableReader*>(self)->guard([&](TableReader& r) { r.start(name, attrs); });
        };
        handler.endElement = [](void* self, const xmlChar* name) {
            static_cast<TableReader*>(self)->guard([&](TableReader& r) { r.end(name); });
        };
        handler.characters = handler.ignorableWhitespace = [](void* self, const xmlChar* text, int length) {
            static_cast<TableReader*>(self)->guard([&](TableReader& r) { r.text(text, length); });
        };
        handler.serror = [](void* self, xmlErrorPtr error) {
            static_cast<TableReader*>(self)->guard([&](TableReader& r) { r.error(error); });
        };
        m_parser = htmlCreatePushParserCtxt(&handler, this, nullptr, 0, nullptr, XML_CHAR_ENCODING_UTF8);
        if (!m_parser) throw std::bad_alloc();
        htmlCtxtUseOptions(m_parser, HTML_PARSE_NONET | HTML_PARSE_IGNORE_ENC | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
        try {
            QString block;
            TagBounds bounds;
            while (!m_done && m_file.next(block)) {
                const QByteArray bytes = block.toUtf8();
                if (!bounds.take(bytes)) throw m_file.tooLong();
                htmlParseChunk(m_parser, bytes.constData(), int(bytes.size()), 0);
                if (m_failure) std::rethrow_exception(m_failure);
            }
            if (!m_done) htmlParseChunk(m_parser, nullptr, 0, 1);
            if (m_failure) std::rethrow_exception(m_failure);
            if (!m_done) guard([](TableReader& r) { r.endTable(); });
            if (m_failure) std::rethrow_exception(m_failure);
        } catch (...) {
            htmlFreeParserCtxt(m_parser);
            throw;
        }
        htmlFreeParserCtxt(m_parser);
    }

private:
    // Nothing may leave a callback through the C parser: the failure is kept and thrown when
    // the parser has returned.
    template <class F>
    void guard(F f)
    {
        if (m_done) return;
        try {
            f(*this);
        } catch (...) {
            m_failure = std::current_exception();
            stop();
        }
    }
    void stop()
    {
        m_done = true;
        xmlStopParser(m_parser);
    }

    void start(const xmlChar* name, const xmlChar** attrs)
    {
        if (m_parser->nameNr > MaxOpenElements) throw damaged("网页的元素嵌套过深");
        if (isHidden(name)) {
            ++m_hidden;
            return;
        }
        if (is(name, "table")) {
            if (m_tables++ > 0) blockBreak();
            return;
        }
        if (m_tables == 0) return;
        if (m_tables > 1) {
            if (isAnyOf(name, {"td", "th"})) m_pendingSpace = true;
            else if (is(name, "br")) lineBreak();
            else if (isBlock(name)) blockBreak();
            return;
        }
        if (is(name, "tr")) {
            endRow();
            m_inRow = true;
        } else if (isAnyOf(name, {"td", "th"})) {
            endCell();
            m_inRow = true;
            startCell(spanOf(attrs, "colspan", MaxColSpan), spanOf(attrs, "rowspan", MaxRowSpan));
        } else if (is(name, "br")) {
            lineBreak();
        } else if (isBlock(name)) {
            blockBreak();
        }
    }

    void end(const xmlChar* name)
    {
        if (isHidden(name)) {
            if (m_hidden > 0) --m_hidden;
            return;
        }
        if (m_tables == 0) return;
        if (is(name, "table")) {
            if (--m_tables == 0) endTable();
            else blockBreak();
        } else if (m_tables > 1) {
            if (isBlock(name)) blockBreak();
        } else if (isAnyOf(name, {"td", "th"})) {
            endCell();
        } else if (is(name, "tr")) {
            endRow();
        } else if (isBlock(name)) {
            blockBreak();
        }
    }

    void error(xmlErrorPtr e)
    {
        if (!e) return;
        if (e->code == XML_ERR_NO_MEMORY) throw std::bad_alloc();
        // A document type with declarations of its own is no web page's.
        if (e->code == XML_ERR_DOCTYPE_NOT_FINISHED) throw damaged("网页的文档类型声明无效");
        // The parser has looked for the end tag through every open element.
        if (e->code == XML_ERR_TAG_NAME_MISMATCH && (m_endTagWork += m_parser->nameNr + 1) > UnmatchedEndTagWork)
            throw damaged("网页中有过多不成对的结束标记");
    }
    WorkbookError damaged(const char* what) const
    {
        return WorkbookError(QStringLiteral("无法读取EXCEL文件“%1”：文件已损坏（%2）。").arg(m_file.path(), QString::fromUtf8(what)));
    }

    // The text as a browser shows it: runs of white space one blank, none at the ends of a
    // line, a line break for <br> and between blocks.
    void text(const xmlChar* text, int length)
    {
        if (!m_inCell || m_hidden > 0 || m_cellColumn >= m_columns) return;
        // Not QString::fromUtf8, which drops a byte-order mark that begins the chunk.
        const QString chunk = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom)
                                  .decode(QByteArrayView(reinterpret_cast<const char*>(text), length));
        for (QChar c : chunk) {
            if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f') {
                m_pendingSpace = true;
                continue;
            }
            if (!m_cell.isEmpty() && !m_cell.endsWith(u'\n')) {
                if (m_pendingBreak) append(u'\n');
                else if (m_pendingSpace) append(u' ');
            }
            m_pendingSpace = m_pendingBreak = false;
            append(c == QChar(0xA0) ? QChar(u' ') : c);
        }
    }
    void append(QChar c)
    {
        if (m_cell.size() >= TextFile::MaxCellChars) throw m_file.tooLong();
        m_cell += c;
    }
    void lineBreak()
    {
        if (!m_inCell || m_cellColumn >= m_columns) return;
        append(u'\n');
        m_pendingSpace = m_pendingBreak = false;
    }
    void blockBreak() { m_pendingBreak = m_inCell; }

    void startCell(int colspan, int rowspan)
    {
        int col = m_nextColumn;
        while (col < m_coveredTo.size() && m_coveredTo.at(col) >= m_row) ++col;
        if (col >= MaxColumns) throw beyondLimit(m_file.path(), "列", MaxColumns);
        const int end = qMin(col + colspan, MaxColumns);
        if (rowspan > 1) {
            if (m_coveredTo.size() < end) m_coveredTo.resize(end, -1);
            for (int c = col; c < end; ++c) m_coveredTo[c] = qMax(m_coveredTo.at(c), m_row + rowspan - 1);
        }
        m_nextColumn = end;
        m_cellColumn = col;
        m_inCell = true;
        m_cell.clear();
        m_pendingSpace = m_pendingBreak = false;
    }
    void endCell()
    {
        if (!m_inCell) return;
        m_inCell = false;
        if (m_cellColumn < m_columns) m_line[m_cellColumn] = textFormulaValue(m_cell.trimmed());
    }
    void endRow()
    {
        if (!m_inRow) return;
        endCell();
        m_inRow = false;
        if (m_row >= MaxRows) throw beyondLimit(m_file.path(), "行", MaxRows);
        // Below the heading, a row without column A ends the list.
        if (m_row >= 1 && m_line.at(0).isEmpty()) {
            stop();
            return;
        }
        m_sink(m_line);
        ++m_row;
        m_line = m_emptyLine;
        m_nextColumn = 0;
    }
    void endTable()
    {
        endRow();
        stop();
    }

    TextFile& m_file;
    const int m_columns;
    const RowSink& m_sink;
    const QStringList m_emptyLine;
    htmlParserCtxtPtr m_parser = nullptr;
    std::exception_ptr m_failure;
    bool m_done = false;
    qint64 m_endTagWork = 0;
    int m_tables = 0;          // depth in the first table
    int m_hidden = 0;          // depth in elements whose text is not shown
    bool m_inRow = false;
    bool m_inCell = false;
    int m_row = 0;
    int m_nextColumn = 0;
    int m_cellColumn = 0;
    QStringList m_line = m_emptyLine;
    QString m_cell;
    bool m_pendingSpace = false;
    bool m_pendingBreak = false;
    QList<int> m_coveredTo;    // per column, the last row a span from above covers
};

} // namespace

bool looksLikeHtml(const QByteArray& head)
{
    int bom = 0;
    const QByteArray encoding = TextFile::encodingOfBom(head, &bom);
    QByteArray text = head.mid(bom, 4096);
    if (encoding.startsWith("UTF-16")) text = QString(QStringDecoder(encoding.constData()).decode(text)).toUtf8();
    // Past white space, comments and an XML declaration, the first tag is one only a web page begins with.
    qsizetype at = 0;
    for (;;) {
        while (at < text.size() && std::strchr(" \t\r\n\f", text.at(at)) && text.at(at)) ++at;
        const QByteArrayView rest = QByteArrayView(text).sliced(at);
        qsizetype end = -1;
        if (rest.startsWith("<!--")) end = text.indexOf("-->", at + 4) + 3;
        else if (rest.startsWith("<?")) end = text.indexOf("?>", at + 2) + 2;
        else break;
        if (end < at + 2) return false;
        at = end;
    }
    const QByteArray start = text.mid(at, 16).toLower();
    for (const char* tag : {"<!doctype html", "<html", "<head", "<body", "<table", "<meta", "<title", "<style"}) {
        if (!start.startsWith(tag)) continue;
        const qsizetype after = qsizetype(std::strlen(tag));
        if (after == start.size() || (start.at(after) && std::strchr(" \t\r\n\f>/", start.at(after)))) return true;
    }
    return false;
}

namespace {

// The page decoded by the label it came with, else by the one it names.
void readPage(TextFile& file, QByteArray label, int columns, const RowSink& sink)
{
    if (label.isEmpty()) label = declaredEncoding(file.head());
    if (!canBePagesEncoding(file.head(), label))
        throw WorkbookError(QStringLiteral("无法读取EXCEL文件“%1”：不支持网页的字符集“%2”。").arg(file.path(), QString::fromLatin1(label)));
    file.decode(label);
    TableReader(file, columns, sink).read();
}

} // namespace

void readHtml(const QString& path, int columns, const RowSink& sink)
{
    TextFile file(path);
    readPage(file, {}, columns, sink);
}

void readHtml(QIODevice& page, const QString& path, const QByteArray& charset, int columns, const RowSink& sink)
{
    TextFile file(page, path);
    readPage(file, charset, columns, sink);
}

}
