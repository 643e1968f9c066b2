// A web page's table saved under a workbook's name, the "Excel" export of many web systems:
// read with libxml2's HTML parser as a stream of events, so no page is held whole, each row
// handed on when it ends (when the table ends, if it holds tables: then its rows are held as
// their cells' text). The page is
// decoded here (its charset, GB2312 and GBK read as GB18030) and given to the parser as
// UTF-8, which it is told not to second-guess.
// The bytes are looked through first in WorkbookPageScan, the style sheets' number formats
// read in WorkbookPageFormats, a workbook's frame page in WorkbookFrameset.
#include "WorkbookPageFormats.h"
#include "WorkbookPageScan.h"
#include "WorkbookTextFile.h"

#include <QHash>
#include <QScopeGuard>
#include <charconv>
#include <cmath>
#include <deque>
#include <functional>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <vector>
#include <libxml/HTMLparser.h>

namespace Workbook {

namespace {

// The parser's own work grows with these, so a small hostile page could keep it busy for
// minutes: it looks for each end tag through all open elements, to the bottom when the end
// tag matches none. No page a spreadsheet opens comes near them (browsers stop building the
// tree at 512 levels).
constexpr int MaxOpenElements = 512;
constexpr qint64 UnmatchedEndTagWork = qint64(1) << 25;   // open elements looked through in all
// Spans as browsers bound them.
constexpr int MaxColSpan = 1000;
constexpr int MaxRowSpan = 65534;

bool is(const xmlChar* name, const char* what)
{
    return name[0] == xmlChar(what[0]) && std::strcmp(reinterpret_cast<const char*>(name), what) == 0;
}

// The elements the reader tells apart (the parser gives their names in lower case).
enum class Tag {
    Other,
    Table,
    Tr,
    Td,
    Th,
    Col,
    Br,
    Span,
    Link,
    Style,
    Hidden,   // whose text the page does not show
    Block,    // that a browser starts on a line of its own
};

Tag tagOf(const xmlChar* name)
{
    const auto one = [name](std::initializer_list<const char*> names) {
        for (const char* n : names)
            if (is(name, n)) return true;
        return false;
    };
    switch (name[0]) {
    case 't':
        return is(name, "td") ? Tag::Td : is(name, "tr") ? Tag::Tr : is(name, "th") ? Tag::Th : is(name, "table") ? Tag::Table
               : one({"title", "template"}) ? Tag::Hidden : Tag::Other;
    case 's': return is(name, "span") ? Tag::Span : is(name, "style") ? Tag::Style : is(name, "script") ? Tag::Hidden : Tag::Other;
    case 'c': return is(name, "col") ? Tag::Col : is(name, "center") ? Tag::Block : Tag::Other;
    case 'b': return is(name, "br") ? Tag::Br : is(name, "blockquote") ? Tag::Block : Tag::Other;
    case 'l': return is(name, "link") ? Tag::Link : is(name, "li") ? Tag::Block : Tag::Other;
    default:
        return one({"p", "div", "ul", "ol", "h1", "h2", "h3", "h4", "h5", "h6", "pre", "dl", "dt", "dd", "hr", "address"})
                   ? Tag::Block : Tag::Other;
    }
}

// The value of an attribute; null when the tag has none, or the attribute no value.
const char* attribute(const xmlChar** attrs, const char* name)
{
    for (int i = 0; attrs && attrs[i]; i += 2)
        if (is(attrs[i], name)) return reinterpret_cast<const char*>(attrs[i + 1]);
    return nullptr;
}

// A span by its leading digits, as browsers read it: 1 without any, at most `most`.
int spanOf(const xmlChar** attrs, const char* name, int most)
{
    const char* at = attribute(attrs, name);
    if (!at) return 1;
    while (*at == ' ' || *at == '\t' || *at == '\n' || *at == '\r' || *at == '\f') ++at;
    if (*at == '+') ++at;
    int n = 0;
    for (; *at >= '0' && *at <= '9'; ++at) n = qMin(n * 10 + (*at - '0'), most);
    return qMax(n, 1);
}

// Where the cells of one table go on its own grid: each cell at the first column of its row
// that no span from a row above covers, a span covering the cells right of and below it.
class SpanPlacer {
public:
    // The column of the next cell of `row`; -1 past a sheet's last column.
    int place(int row, int colspan, int rowspan)
    {
        int col = m_next;
        while (col < m_coveredTo.size() && m_coveredTo.at(col) >= row) ++col;
        if (col >= MaxColumns) return -1;
        const int end = qMin(col + colspan, MaxColumns);
        if (rowspan > 1) {
            if (m_coveredTo.size() < end) m_coveredTo.resize(end, -1);
            for (int c = col; c < end; ++c) m_coveredTo[c] = qMax(m_coveredTo.at(c), row + rowspan - 1);
        }
        m_next = end;
        return col;
    }
    void newRow() { m_next = 0; }

private:
    int m_next = 0;
    QList<int> m_coveredTo;    // per column, the last row a span from above covers
};

// Sheet lines being filled with a table's cells, handed on from the first as each is complete.
// Lines are counted from the first of this handing on, at most `limit` of them.
class Lines {
public:
    explicit Lines(int columns) : m_empty(columns, QString()) {}
    // Lines from the next one on, at most `limit` of them.
    void restart(int limit)
    {
        m_limit = limit;
        m_first = 0;
        m_lines.clear();
    }

    void set(int y, int x, QString text)
    {
        if (x >= m_empty.size() || y >= m_limit || y < m_first) return;
        while (m_first + qsizetype(m_lines.size()) <= y) m_lines.push_back(m_empty);
        m_lines[size_t(y - m_first)][x] = std::move(text);
    }
    // Hands the lines before `y` to `take`, which returns false to end the list.
    template <class F>
    bool handOnBefore(int y, F take)
    {
        for (y = qMin(y, m_limit); m_first < y; ++m_first) {
            QStringList line = m_empty;
            if (!m_lines.empty()) {
                line = std::move(m_lines.front());
                m_lines.pop_front();
            }
            if (!take(line)) return false;
        }
        return true;
    }

private:
    const QStringList m_empty;
    int m_limit = 0;
    int m_first = 0;
    std::deque<QStringList> m_lines;
};

// A table's cells as read, and where they land on the sheet. A table inside a cell takes the
// rows and columns it needs from the cell's place on; the outer table's column and row grow
// to hold it, so the other cells of that row stay in its first line and the cells right of
// it move right in every row, as Excel and LibreOffice lay a page out. Text beside a table
// in its cell takes a line of its own above or below it. A cell of text alone takes one row
// and column, so only cells with tables are looked at to lay the table out; the others are
// held as their text, a long table's rows as compactly as they can be.
class Grid {
public:
    // A cell holds text, or text and tables one below the other.
    struct Part {
        QString text;
        std::unique_ptr<Grid> table;
    };
    struct Cell {
        int row = 0;
        int column = 0;
        int rowspan = 1;
        int colspan = 1;
        QString text;
        std::vector<Part> parts;
        int width() const
        {
            int w = 1;
            for (const Part& p : parts)
                if (p.table) w = qMax(w, p.table->width());
            return w;
        }
        int height() const
        {
            qint64 h = 0;
            for (const Part& p : parts) h += p.table ? p.table->height() : 1;
            return int(qBound(qint64(1), h, qint64(Past)));
        }
    };
    // Sheet rows and columns are counted up to one past a sheet's last: what lies further
    // is never shown.
    static constexpr int Past = MaxRows + 1;

    // `firstColumn`: the sheet column the table starts at if nothing left of it grows;
    // `compact`: its cells are held as text from the start (else as each cell's own until
    // holdCompactly).
    Grid(int firstColumn, bool compact) : m_firstColumn(firstColumn), m_compact(compact) {}

    int firstColumn() const { return m_firstColumn; }
    int rows() const { return m_rows; }
    void startRow()
    {
        ++m_rows;
        m_placer.newRow();
        m_rowTexts.push_back(m_texts.size());
    }
    // The column of the next cell of the current row on the table's own grid; -1 past a
    // sheet's last column.
    int place(int colspan, int rowspan)
    {
        const int col = m_placer.place(m_rows - 1, colspan, rowspan);
        if (col >= 0) m_gridColumns = qMax(m_gridColumns, qMin(col + colspan, MaxColumns));
        return col;
    }
    // Keeps a cell of the current row that shows something: its text (as the sheet shows
    // it) within the columns read, or a table.
    void keep(Cell&& cell)
    {
        if (!cell.parts.empty()) {
            m_nested = true;
            m_cells.push_back(std::move(cell));
        } else if (m_compact) {
            append(cell.column, cell.text);
        } else {
            m_loose.push_back({m_rows - 1, cell.column, std::move(cell.text)});
        }
    }
    // From now on, the rows are held until the table ends: as compactly as their text.
    void holdCompactly()
    {
        if (m_compact) return;
        m_compact = true;
        const int from = m_rows - int(m_rowTexts.size());
        size_t next = 0;
        for (size_t i = 0; i < m_rowTexts.size(); ++i) {
            m_rowTexts[i] = m_texts.size();
            for (; next < m_loose.size() && m_loose[next].row == from + int(i); ++next)
                append(m_loose[next].column, m_loose[next].text);
        }
        m_loose.clear();
    }

    // Lays out the rows from `first` on (the earlier ones are laid out and gone): the widths
    // of all columns, the heights of these rows. Without a table in a cell, every row and
    // column is one.
    void layout(int first)
    {
        m_firstRow = first;
        if (!m_nested) return;
        std::vector<int> heights(size_t(qMax(m_rows - first, 0)), 1);
        if (m_widths.size() < size_t(m_gridColumns)) m_widths.resize(size_t(m_gridColumns), 1);
        // Single spans first; a span then grows its last column or row by what it lacks.
        for (int pass = 0; pass < 2; ++pass) {
            for (const Cell& c : m_cells) {
                if ((c.colspan > 1) == (pass == 1)) grow(m_widths, c.column, qMin(c.column + c.colspan, m_gridColumns), c.width());
                if ((c.rowspan > 1) == (pass == 1)) grow(heights, c.row - first, qMin(c.row + c.rowspan, m_rows) - first, c.height());
            }
        }
        m_columnStarts = starts(m_widths, MaxColumns + 1);
        m_rowStarts = starts(heights, Past);
    }
    // After layout: the sheet rows and columns the table takes.
    int height() const { return m_nested ? m_rowStarts.back() : m_rows - m_firstRow; }
    int width() const { return m_nested ? m_columnStarts.back() : m_gridColumns; }
    // After layout: the first line of a row of the laid out ones, or the line past the last.
    int rowStart(int row) const { return m_nested ? m_rowStarts[size_t(row - m_firstRow)] : row - m_firstRow; }

    // Puts the laid out rows on `lines`, the table's first cell at `top`, `left`, in order,
    // calling `rowDone` with the line below each row; then forgets them.
    void put(Lines& lines, int top, int left, const std::function<bool(int)>& rowDone = {})
    {
        size_t withTable = 0, loose = 0;
        for (int row = m_firstRow; row < m_rows; ++row) {
            const int y = top + rowStart(row);
            const size_t index = size_t(row - m_firstRow);
            const qsizetype end = index + 1 < m_rowTexts.size() ? m_rowTexts[index + 1] : m_texts.size();
            for (qsizetype at = m_rowTexts[index]; at < end;) {
                const QChar* head = m_texts.constData() + at;
                const int column = head[0].unicode();
                const qsizetype length = (qsizetype(head[1].unicode()) << 16) | head[2].unicode();
                lines.set(y, left + columnStart(column), QString(head + 3, length));
                at += 3 + length;
            }
            for (; loose < m_loose.size() && m_loose[loose].row == row; ++loose)
                lines.set(y, left + columnStart(m_loose[loose].column), std::move(m_loose[loose].text));
            for (; withTable < m_cells.size() && m_cells[withTable].row == row; ++withTable) {
                Cell& c = m_cells[withTable];
                int line = y;
                const int x = left + columnStart(c.column);
                for (Part& p : c.parts) {
                    if (p.table) {
                        p.table->put(lines, line, x);
                        line += p.table->height();
                    } else {
                        lines.set(line, x, textFormulaValue(p.text));
                        ++line;
                    }
                }
            }
            if (rowDone && !rowDone(top + rowStart(row + 1))) break;
        }
        m_cells.clear();
        m_loose.clear();
        m_texts.clear();
        m_rowTexts.clear();
    }

private:
    // A cell's text in the row's run: its column, its length in two halves, its characters.
    void append(int column, const QString& text)
    {
        const qsizetype length = text.size();
        const QChar head[] = {QChar(char16_t(column)), QChar(char16_t(length >> 16)), QChar(char16_t(length & 0xFFFF))};
        m_texts.append(head, 3);
        m_texts.append(text);
    }

    int columnStart(int column) const { return m_nested ? m_columnStarts[size_t(column)] : column; }
    // Makes the sizes from `from` to `to` add up to at least `need`, the last taking the rest.
    static void grow(std::vector<int>& sizes, int from, int to, int need)
    {
        if (to <= from) return;
        qint64 have = 0;
        for (int i = from; i < to; ++i) have += sizes[size_t(i)];
        if (need > have) sizes[size_t(to - 1)] += int(need - have);
    }
    // Where each of `sizes` starts, and the end, none beyond `past`.
    static std::vector<int> starts(const std::vector<int>& sizes, int past)
    {
        std::vector<int> out(sizes.size() + 1, 0);
        for (size_t i = 0; i < sizes.size(); ++i) out[i + 1] = int(qMin<qint64>(qint64(out[i]) + sizes[i], past));
        return out;
    }

    const int m_firstColumn;
    SpanPlacer m_placer;
    int m_rows = 0;
    int m_gridColumns = 0;
    bool m_nested = false;     // a cell holds a table
    bool m_compact;
    std::vector<Cell> m_cells;           // the cells with tables, in order
    struct Loose {
        int row;
        int column;
        QString text;
    };
    std::vector<Loose> m_loose;          // the other cells kept, each as its own text
    QString m_texts;                     // or all in one, row by row
    std::vector<qsizetype> m_rowTexts;   // where each row's cells start in m_texts, from m_firstRow
    int m_firstRow = 0;
    std::vector<int> m_widths;
    std::vector<int> m_columnStarts{0};
    std::vector<int> m_rowStarts{0};
};

// The first table of the page laid out as a spreadsheet lays it out, its rows handed on as
// they end; when the table holds tables, when it ends, since a table inside a cell can widen
// a column for the rows above it too.
class TableReader {
public:
    TableReader(TextFile& file, int columns, bool holdRows, const RowSink& sink, const StyleSheets& styleSheets, bool date1904)
        : m_file(file), m_columns(columns), m_hold(holdRows), m_sink(sink), m_styleSheets(styleSheets), m_date1904(date1904),
          m_lines(columns)
    {
    }

    void read()
    {
        m_parser = newParser();
        const auto freeParser = qScopeGuard([this] { htmlFreeParserCtxt(m_parser); });
        try {
            QString block;
            TagBounds bounds;
            // libxml2 (2.9) forgets which quote a value opened when a block ends in it,
            // and then looks for the tag's end to the end of the page, holding all of it: a
            // start tag still open at a block's end waits for the next block.
            QByteArray bytes;
            ConditionalBlocks conditions;
            for (bool last = false; !m_done && !last;) {
                last = !m_file.next(block);
                const qsizetype before = bytes.size();
                conditions.take(last ? QByteArray() : block.toUtf8(), bytes, last);
                if (!bounds.take(bytes, before)) throw m_file.tooLong();
                const qsizetype whole = last ? bytes.size() : bytes.size() - bounds.openTag();
                parse(bytes.constData(), whole, last);
                if (m_failure) std::rethrow_exception(m_failure);
                if (!m_done) parserGoesOn(!last && m_parser->instate == XML_PARSER_EOF);
                bytes.remove(0, whole);
            }
            if (m_failure) std::rethrow_exception(m_failure);
            guard([](TableReader& r) { r.finish(); });
            if (m_failure) std::rethrow_exception(m_failure);
        } catch (const WorkbookError&) {
            if (!pastTable()) throw;
        } catch (const std::bad_alloc&) {
            if (!pastTable()) throw;
        }
    }

private:
    // What follows a document's first table is read only for a document after it: a fault
    // there (a damaged or unbounded tail, which was never read before) leaves the sheet as it
    // stands, its table whole.
    bool pastTable() const { return m_documentRead && m_frames.empty(); }
    htmlParserCtxtPtr newParser()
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
        handler.comment = [](void* self, const xmlChar* value) {
            static_cast<TableReader*>(self)->guard([&](TableReader& r) { r.comment(value); });
        };
        handler.serror = [](void* self, xmlErrorPtr error) {
            static_cast<TableReader*>(self)->guard([&](TableReader& r) { r.error(error); });
        };
        htmlParserCtxtPtr parser = htmlCreatePushParserCtxt(&handler, this, nullptr, 0, nullptr, XML_CHAR_ENCODING_UTF8);
        if (!parser) throw std::bad_alloc();
        htmlCtxtUseOptions(parser, HTML_PARSE_NONET | HTML_PARSE_IGNORE_ENC | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
        return parser;
    }
    // Parses the next bytes of the page. libxml2 ends the document at </html> and drops what
    // follows; a browser reads on, and so does the reader, as a document of its own whose first
    // table goes on with the sheet: two exports written one after the other, or a layout that
    // writes its head as a document before the table.
    void parse(const char* bytes, qsizetype size, bool last)
    {
        htmlParseChunk(m_parser, bytes, int(size), last);
        for (bool fresh = false; !m_failure && !m_done; fresh = true) {
            const xmlParserInputPtr in = m_parser->input;
            const bool ended = m_parser->instate == XML_PARSER_EPILOG ||
                               (m_parser->instate == XML_PARSER_EOF && m_parser->errNo == XML_ERR_DOCUMENT_END);
            if (!ended || !in || in->cur >= in->end || (fresh && xmlByteConsumed(m_parser) <= 0)) return;
            const QByteArray rest(reinterpret_cast<const char*>(in->cur), in->end - in->cur);
            htmlFreeParserCtxt(m_parser);
            m_parser = nullptr;
            m_parser = newParser();
            m_hidden = m_pictureSpan = m_layoutSpan = 0;
            m_inStyle = m_documentRead = false;
            htmlParseChunk(m_parser, rest.constData(), int(rest.size()), last);
        }
    }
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
    // libxml2 (2.9) tells a buffer of its own it could not grow only on standard error, then
    // reads no further; after a character it refuses in a tag it goes on, but hands on no
    // text. Either way the rows from there on are not the page's.
    void parserGoesOn(bool stopped) const
    {
        if (!stopped && !m_parser->disableSAX) return;
        // A chunk it could not take in leaves XML_PARSER_EOF (-1) as its error.
        if (m_parser->errNo == XML_ERR_NO_MEMORY || m_parser->errNo == XML_PARSER_EOF) throw std::bad_alloc();
        throw damaged("网页未能读完");
    }

    void start(const xmlChar* name, const xmlChar** attrs)
    {
        parserGoesOn(false);
        if (m_parser->nameNr > MaxOpenElements) throw damaged("网页的元素嵌套过深");
        const Tag tag = tagOf(name);
        if (tag == Tag::Hidden || tag == Tag::Style) {
            ++m_hidden;
            m_inStyle = tag == Tag::Style;
            return;
        }
        const bool cell = tag == Tag::Td || tag == Tag::Th;
        if (m_layoutSpan > 0 && (cell || tag == Tag::Table || tag == Tag::Tr)) {
            if (cell) cellValue(attrs, tag == Tag::Th);
            return;
        }
        switch (tag) {
        case Tag::Span: pictureSpan(attrs); return;
        case Tag::Table: startTable(); return;
        case Tag::Link: link(attrs); return;
        default: break;
        }
        if (m_frames.empty()) return;
        if (tag == Tag::Tr) {
            endRow();
            startRow();
            const char* rowClass = attribute(attrs, "class");
            m_frames.back().rowClass = rowClass ? QByteArray(rowClass) : QByteArray();
        } else if (cell) {
            endCell();
            startCell(spanOf(attrs, "colspan", MaxColSpan), spanOf(attrs, "rowspan", MaxRowSpan));
            cellValue(attrs, tag == Tag::Th);
        } else if (tag == Tag::Col) {
            column(attrs);
        } else if (tag == Tag::Br) {
            lineBreak();
        } else if (tag == Tag::Block) {
            blockBreak();
        }
    }

    void end(const xmlChar* name)
    {
        parserGoesOn(false);
        const Tag tag = tagOf(name);
        if (tag == Tag::Hidden || tag == Tag::Style) {
            if (m_hidden > 0) --m_hidden;
            if (m_inStyle) {
                m_formats.endSheet();
                m_kinds.clear();
            }
            m_inStyle = false;
            return;
        }
        if (m_parser->nameNr == m_pictureSpan) {
            m_pictureSpan = 0;
            --m_hidden;
        }
        if (m_parser->nameNr == m_layoutSpan) m_layoutSpan = 0;
        const bool cell = tag == Tag::Td || tag == Tag::Th;
        if (m_layoutSpan > 0 && (cell || tag == Tag::Table || tag == Tag::Tr)) return;
        if (m_frames.empty()) return;
        if (tag == Tag::Table) {
            endTable();
        } else if (cell) {
            endCell();
        } else if (tag == Tag::Tr) {
            endRow();
        } else if (tag == Tag::Block) {
            blockBreak();
        }
    }

    // Excel's spans in a cell under a picture: the picture's stand-in for other browsers
    // (mso-ignore:vglayout), whose text is not shown, and the cell's own laid out beside it
    // (mso-ignore:vglayout2), a table of one cell whose text and value are the cell's.
    void pictureSpan(const xmlChar** attrs)
    {
        const char* style = attribute(attrs, "style");
        const char* layout = style ? std::strstr(style, "mso-ignore:vglayout") : nullptr;
        if (!layout || m_frames.empty() || !m_frames.back().inCell || m_pictureSpan > 0 || m_layoutSpan > 0) return;
        if (layout[std::strlen("mso-ignore:vglayout")] == '2') {
            m_layoutSpan = m_parser->nameNr;
        } else {
            m_pictureSpan = m_parser->nameNr;
            ++m_hidden;
        }
    }

    // Excel's workbook settings, in a conditional comment of a sheet's page head: a workbook
    // of the 1904 date system says so there.
    void comment(const xmlChar* value)
    {
        if (!m_frames.empty() || !value) return;
        if (countsFrom1904(reinterpret_cast<const char*>(value))) m_date1904 = true;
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

    // A table being read, with the cell being read in it.
    struct Frame {
        std::unique_ptr<Grid> grid;
        bool inRow = false;
        bool inCell = false;
        bool keepText = false;     // the cell's text may land in the columns read
        bool sawText = false;      // the cell shows text beyond them
        int cellHeight = 0;        // the rows its tables and text beside them take so far
        Grid::Cell cell;
        QString text;              // since the cell's start or the end of a table in it
        bool pendingSpace = false;
        bool pendingBreak = false;
        // The value the cell's attributes give, its kind by the cell's number format.
        enum { Shown, Value, PrefixedText } value = Shown;
        QString valueText;
        QByteArray rowClass;
        std::vector<std::pair<int, QByteArray>> columnClasses;   // the table's <col>s: from which column, which class
        int columnsDeclared = 0;
    };

    // The text as a browser shows it: runs of white space one blank, none at the ends of a
    // line, a line break for <br> and between blocks.
    void text(const xmlChar* text, int length)
    {
        if (m_inStyle) {
            m_formats.take(QString::fromUtf8(reinterpret_cast<const char*>(text), length));
            return;
        }
        if (m_frames.empty() || m_hidden > 0) return;
        Frame& f = m_frames.back();
        if (!f.inCell) return;
        if (!f.keepText) {
            for (int i = 0; i < length && !f.sawText; ++i) f.sawText = !std::strchr(" \t\n\r\f", text[i]);
            return;
        }
        // The white space between tags alone: nothing to decode.
        const auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f'; };
        int start = 0;
        while (start < length && blank(text[start])) ++start;
        if (start == length) {
            if (length > 0) f.pendingSpace = true;
            return;
        }
        // QString::fromUtf8 drops a byte-order mark that begins the chunk, which is text here.
        const QByteArrayView bytes(reinterpret_cast<const char*>(text), length);
        const QString chunk = bytes.startsWith("\xEF\xBB\xBF")
                                  ? QString(QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom).decode(bytes))
                                  : QString::fromUtf8(bytes);
        for (const QChar *at = chunk.constData(), *end = at + chunk.size(); at < end;) {
            if (blank(at->unicode())) {
                f.pendingSpace = true;
                ++at;
                continue;
            }
            if (!f.text.isEmpty() && !f.text.endsWith(u'\n')) {
                if (f.pendingBreak) append(f, u'\n');
                else if (f.pendingSpace) append(f, u' ');
            }
            f.pendingSpace = f.pendingBreak = false;
            const QChar* word = at;
            while (at < end && !blank(at->unicode())) ++at;
            if (f.text.size() + (at - word) > TextFile::MaxCellChars) throw m_file.tooLong();
            const qsizetype from = f.text.size();
            f.text.append(word, at - word);
            // A no-break space shows as a blank.
            for (QChar* c = f.text.data() + from; c < f.text.data() + f.text.size(); ++c)
                if (*c == QChar(0xA0)) *c = u' ';
        }
    }
    void append(Frame& f, QChar c)
    {
        if (f.text.size() >= TextFile::MaxCellChars) throw m_file.tooLong();
        f.text += c;
    }
    void lineBreak()
    {
        Frame& f = m_frames.back();
        if (!f.inCell || !f.keepText) return;
        append(f, u'\n');
        f.pendingSpace = f.pendingBreak = false;
    }
    void blockBreak()
    {
        Frame& f = m_frames.back();
        f.pendingBreak = f.inCell;
    }

    void startRow()
    {
        Frame& f = m_frames.back();
        f.grid->startRow();
        f.inRow = true;
        // Rows held (all of a table in a cell) are bounded as the sheet's.
        if (f.grid->rows() - (m_frames.size() == 1 ? m_flushedRows : 0) > MaxRows)
            throw beyondLimit(m_file.path(), "行", MaxRows);
    }
    void startCell(int colspan, int rowspan)
    {
        Frame& f = m_frames.back();
        if (!f.inRow) startRow();
        const int col = f.grid->place(colspan, rowspan);
        if (col < 0) throw beyondLimit(m_file.path(), "列", MaxColumns);
        f.cell = Grid::Cell{f.grid->rows() - 1, col, rowspan, colspan, {}, {}};
        f.inCell = true;
        f.keepText = f.grid->firstColumn() + col < m_columns;
        f.sawText = false;
        f.cellHeight = 0;
        f.text.clear();
        f.pendingSpace = f.pendingBreak = false;
        f.value = Frame::Shown;
    }
    // Excel's web pages give a cell's value beside the text it shows: x:num="0.155" for 15.5%,
    // under the cell's number format; x:str="…" a text, x:bool="TRUE" a boolean. Without a
    // value (a bare x:num), or under a class the page does not define, the shown text stands.
    void cellValue(const xmlChar** attrs, bool th)
    {
        Frame& f = m_frames.back();
        if (!f.keepText) return;
        const char* boolean = nullptr;
        const char* text = nullptr;
        const char* number = nullptr;
        for (int i = 0; attrs && attrs[i]; i += 2) {
            const char* name = reinterpret_cast<const char*>(attrs[i]);
            const char* value = reinterpret_cast<const char*>(attrs[i + 1]);
            if (!value || name[0] != 'x' || name[1] != ':') continue;
            if (!std::strcmp(name + 2, "bool")) boolean = value;
            else if (!std::strcmp(name + 2, "str")) text = value;
            else if (!std::strcmp(name + 2, "num")) number = value;
        }
        if (boolean) {
            const QByteArray b = QByteArray(boolean).trimmed();
            bool isNumber = false;
            const double v = b.toDouble(&isNumber);
            if (b.compare("true", Qt::CaseInsensitive) == 0 || b.compare("false", Qt::CaseInsensitive) == 0 || isNumber) {
                f.value = Frame::Value;
                f.valueText = booleanText(isNumber ? v != 0 : b.compare("true", Qt::CaseInsensitive) == 0);
            }
        } else if (text) {
            f.valueText = QString::fromUtf8(text);
            f.value = f.valueText.startsWith(u'\'') ? Frame::PrefixedText : Frame::Value;
        } else if (number) {
            double v = 0;
            if (!parseNumber(number, &v) || !std::isfinite(v)) return;
            if (const std::optional<ValueKind> kind = cellKind(attrs, th)) {
                f.value = Frame::Value;
                f.valueText = valueText(v, *kind, m_date1904);
            }
        }
    }
    // A number as a spreadsheet writes it, in C's form, blanks around it allowed.
    static bool parseNumber(const char* text, double* value)
    {
        const char* end = text + std::strlen(text);
        const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
        while (text < end && blank(*text)) ++text;
        while (end > text && blank(end[-1])) --end;
        if (end - text > 1 && *text == '+' && text[1] != '-') ++text;
        const std::from_chars_result r = std::from_chars(text, end, *value);
        return text < end && r.ec == std::errc() && r.ptr == end;
    }
    // The kind of the number format of the cell being started, by its own style, else by
    // its classes and row and column (kept for each such set); none when its class is one the
    // page does not define (a style sheet of another file, or one its file does not hold), or
    // when the format is text.
    std::optional<ValueKind> cellKind(const xmlChar** attrs, bool th)
    {
        QString code;
        if (const char* style = attribute(attrs, "style");
            style && PageFormats::mayDeclareFormat(style) && PageFormats::declaredFormat(QString::fromUtf8(style), &code))
            return valueKind(code);
        const Frame& f = m_frames.back();
        const char* classes = attribute(attrs, "class");
        QByteArrayView columnClass;
        for (const auto& [from, name] : f.columnClasses)
            if (from <= f.cell.column) columnClass = name;
        m_kindKey.resize(0);
        m_kindKey.append(th ? 'h' : 'd').append(classes ? classes : "").append('\n').append(f.rowClass).append('\n').append(columnClass);
        const auto known = m_kinds.constFind(m_kindKey);
        if (known != m_kinds.constEnd()) return *known;
        std::optional<ValueKind> kind;
        if (cellFormat(classes, th, f.rowClass, columnClass, &code)) kind = valueKind(code);
        // A page of ever new classes keeps only the latest.
        if (m_kinds.size() >= 4096) m_kinds.clear();
        m_kinds.insert(m_kindKey, kind);
        return kind;
    }
    // The number format of a cell: its class's, else its row's or column's class's, else the
    // page's for all cells; false when its class is one the page does not define.
    bool cellFormat(const char* classes, bool th, QByteArrayView rowClass, QByteArrayView columnClass, QString* code) const
    {
        if (classes && classes[std::strspn(classes, " \t\r\n\f")]) {
            // Of several classes, the last the page defines.
            PageFormats::Lookup found = PageFormats::Undefined;
            for (const char* at = classes; *at;) {
                const size_t length = std::strcspn(at, " \t\r\n\f");
                const QByteArrayView name(at, qsizetype(length));
                at += length + (at[length] ? 1 : 0);
                if (name.isEmpty()) continue;
                QString its;
                const PageFormats::Lookup l = m_formats.format(name, &its);
                if (l == PageFormats::Undefined) continue;
                found = l;
                if (l == PageFormats::Format) *code = its;
            }
            if (found == PageFormats::Undefined) return false;
            if (found == PageFormats::Format) return true;
        } else {
            for (QByteArrayView name : {rowClass, columnClass})
                if (!name.isEmpty() && m_formats.format(name, code) == PageFormats::Format) return true;
        }
        if (m_formats.format(PageFormats::elementKey(th), code) != PageFormats::Format) *code = QStringLiteral("General");
        return true;
    }
    // A style sheet the page links to, from the file the page is part of.
    void link(const xmlChar** attrs)
    {
        const char* rel = attribute(attrs, "rel");
        const char* href = attribute(attrs, "href");
        if (!m_styleSheets || !rel || !href) return;
        if (!QByteArray(rel).simplified().toLower().split(' ').contains("stylesheet")) return;
        const QString css = m_styleSheets(QString::fromUtf8(href));
        if (css.isEmpty()) return;
        m_formats.takeLinked(css);
        m_kinds.clear();
    }
    // A <col> of the table being read: its class for the columns it spans.
    void column(const xmlChar** attrs)
    {
        Frame& f = m_frames.back();
        if (f.grid->rows() > 0 || f.columnsDeclared >= MaxColumns) return;
        const char* name = attribute(attrs, "class");
        f.columnClasses.emplace_back(f.columnsDeclared, name ? QByteArray(name) : QByteArray());
        f.columnsDeclared += spanOf(attrs, "span", MaxColSpan);
    }
    // The cell's text so far, as a line of its own when a table is in the cell.
    void endText(Frame& f, bool cellEnds)
    {
        QString text = f.text.trimmed();
        f.text.clear();
        f.pendingSpace = f.pendingBreak = false;
        const bool shown = !text.isEmpty() || f.sawText;
        f.sawText = false;
        if (cellEnds && f.cell.parts.empty()) {
            // Excel's text value carries the prefix that keeps it text ('0012), which no sheet
            // shows; its spaces are the value's, which the page shows folded.
            if (f.value == Frame::PrefixedText && f.valueText.sliced(1).simplified() == QString(text).simplified()) {
                f.valueText.remove(0, 1);
                f.value = Frame::Value;
            }
            f.cell.text = f.value == Frame::Shown ? textFormulaValue(text) : std::move(f.valueText);
        } else if (shown) {
            f.cell.parts.push_back({std::move(text), nullptr});
            addHeight(f, 1);
        }
    }
    void endCell()
    {
        Frame& f = m_frames.back();
        if (!f.inCell) return;
        f.inCell = false;
        endText(f, true);
        if (!f.cell.parts.empty() || (f.keepText && !f.cell.text.isEmpty())) f.grid->keep(std::move(f.cell));
        f.cell.text.clear();
    }
    void endRow()
    {
        Frame& f = m_frames.back();
        if (!f.inRow) return;
        endCell();
        f.inRow = false;
        if (m_frames.size() == 1 && !m_hold) handOn();
    }

    void startTable()
    {
        if (m_frames.empty()) {
            if (!m_documentRead) openFrame(0);
            return;
        }
        // A table straight in a row, outside a cell, is in a cell of its own.
        if (!m_frames.back().inCell) startCell(1, 1);
        Frame& outer = m_frames.back();
        endText(outer, false);
        // The columns it widens may have held rows handed on already; those stay as they were.
        m_hold = true;
        m_frames.front().grid->holdCompactly();
        openFrame(outer.grid->firstColumn() + outer.cell.column);
    }
    void openFrame(int firstColumn)
    {
        Frame f;
        f.grid = std::make_unique<Grid>(firstColumn, m_hold || !m_frames.empty());
        m_frames.push_back(std::move(f));
    }
    void endTable()
    {
        endRow();
        if (m_frames.size() == 1) {
            handOn();
            m_frames.clear();
            m_flushedRows = 0;
            m_documentRead = true;
            return;
        }
        std::unique_ptr<Grid> table = std::move(m_frames.back().grid);
        m_frames.pop_back();
        if (table->rows() == 0) return;
        table->layout(0);
        Frame& outer = m_frames.back();
        addHeight(outer, table->height());
        outer.cell.parts.push_back({QString(), std::move(table)});
    }
    // A cell's tables and lines are bounded by the sheet's rows.
    void addHeight(Frame& f, int rows)
    {
        if ((f.cellHeight += rows) > MaxRows) throw beyondLimit(m_file.path(), "行", MaxRows);
    }
    // The rows of the first table not yet handed on, laid out and handed on; below the
    // heading, a row without column A ends the list.
    void handOn()
    {
        Grid& grid = *m_frames.front().grid;
        grid.layout(m_flushedRows);
        m_flushedRows = grid.rows();
        m_lines.restart(Grid::Past - m_row);
        grid.put(m_lines, 0, 0, [this](int below) {
            return m_lines.handOnBefore(below, [this](const QStringList& line) {
                if (m_row >= 1 && line.at(0).isEmpty()) {
                    stop();
                    return false;
                }
                if (m_row >= MaxRows) throw beyondLimit(m_file.path(), "行", MaxRows);
                m_sink(line);
                ++m_row;
                return true;
            });
        });
    }
    // At the end of the page, the tables still open end.
    void finish()
    {
        while (!m_done && !m_frames.empty()) endTable();
    }

    TextFile& m_file;
    const int m_columns;
    bool m_hold;               // rows are handed on when the first table ends, not as each ends
    const RowSink& m_sink;
    const StyleSheets& m_styleSheets;
    bool m_date1904;           // the workbook counts its dates from 1904
    Lines m_lines;             // the first table's, being handed on
    htmlParserCtxtPtr m_parser = nullptr;
    std::exception_ptr m_failure;
    bool m_done = false;
    qint64 m_endTagWork = 0;
    int m_hidden = 0;          // depth in elements whose text is not shown
    int m_pictureSpan = 0;     // the open elements at a picture's stand-in in a cell, else 0
    int m_layoutSpan = 0;      // at the cell's own layout beside a picture, else 0
    bool m_inStyle = false;    // in a style sheet
    PageFormats m_formats;
    QHash<QByteArray, std::optional<ValueKind>> m_kinds;   // by cellKind's key
    QByteArray m_kindKey;
    std::vector<Frame> m_frames;   // the document's first table, then each table open inside it
    bool m_documentRead = false;   // the document's first table has ended
    int m_flushedRows = 0;     // rows of the document's first table handed on
    int m_row = 0;             // sheet rows handed on
};

} // namespace

bool looksLikeHtml(const QByteArray& head)
{
    int bom = 0;
    const QByteArray encoding = TextFile::encodingOfBom(head, &bom);
    QByteArray text = head.mid(bom, 4096);
    if (encoding.startsWith("UTF-16") || encoding.startsWith("UTF-32"))
        text = QString(QStringDecoder(encoding.constData()).decode(text)).toUtf8();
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
    // A document type of HTML, or an element HTML 4 knows: LibreOffice opens a file that begins
    // with one of HTML5's newer elements (<section>) as text.
    const QByteArray start = text.mid(at, 16).toLower();
    const auto ends = [&start](qsizetype at) { return at == start.size() || (start.at(at) && std::strchr(" \t\r\n\f>/", start.at(at))); };
    if (start.startsWith("<!doctype html")) return ends(14);
    qsizetype end = 1;
    while (end < start.size() && ((start.at(end) >= 'a' && start.at(end) <= 'z') || (end > 1 && std::isdigit(uchar(start.at(end))))))
        ++end;
    return start.startsWith('<') && end > 1 && ends(end) && htmlTagLookup(reinterpret_cast<const xmlChar*>(start.sliced(1, end - 1).constData()));
}

namespace {

// The page decoded by the label it came with, else by the one it names.
void readPage(TextFile& file, QByteArray label, int columns, const RowSink& sink, const StyleSheets& styleSheets = {},
              bool date1904 = false)
{
    if (label.isEmpty()) label = declaredEncoding(file.head());
    if (!canBePagesEncoding(file.head(), label))
        throw WorkbookError(QStringLiteral("无法读取EXCEL文件“%1”：不支持网页的字符集“%2”。").arg(file.path(), QString::fromLatin1(label)));
    const bool holdRows = mayNestTables(file.device());
    file.decode(label);
    TableReader(file, columns, holdRows, sink, styleSheets, date1904).read();
}

} // namespace

void readHtml(QIODevice& page, const QString& path, const QByteArray& charset, int columns, const RowSink& sink,
              const StyleSheets& styleSheets, bool date1904)
{
    TextFile file(page, path);
    readPage(file, charset, columns, sink, styleSheets, date1904);
}

}
