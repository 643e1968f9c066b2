// A web page's table saved under a workbook's name, the "Excel" export of many web systems:
// read with libxml2's HTML parser as a stream of events, so no page is held whole, each row
// handed on when it ends (all of them when the table ends, if it holds tables). The page is
// decoded here (its charset, GB2312 and GBK read as GB18030) and given to the parser as
// UTF-8, which it is told not to second-guess.
#include "WorkbookTextFile.h"

#include <QRegularExpression>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>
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
// MaxAttributes attributes (counted as the names that follow blanks, values left out).
class TagBounds {
public:
    bool take(QByteArrayView bytes)
    {
        const char* at = bytes.data();
        const char* const end = at + bytes.size();
        while (at < end) {
            if (!m_inTag && !m_afterLt) {
                // Text, or a tag that is no start tag: on to the next '<' at once.
                const char* lt = static_cast<const char*>(std::memchr(at, '<', size_t(end - at)));
                const char* runEnd = lt ? lt : end;
                const char* gt = static_cast<const char*>(memrchr(at, '>', size_t(runEnd - at)));
                m_sinceGt = gt ? runEnd - gt - 1 : m_sinceGt + (runEnd - at);
                m_sinceLt += runEnd - at;
                if (m_sinceLt > TextLimit || m_sinceGt > TagLimit) return false;
                if (!lt) break;
                at = lt;
            }
            const char c = *at++;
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
            m_afterBlank = m_afterEquals = false;
        } else if (m_inTag) {
            if (c == '>') {
                m_inTag = false;
            } else if ((c == '"' || c == '\'') && m_afterEquals) {
                m_quote = c;
                m_afterEquals = false;
            } else if (blank) {
                m_afterBlank = true;
            } else {
                if (m_afterBlank && c != '=' && c != '/' && !m_afterEquals && ++m_attributes > MaxAttributes) return false;
                m_afterBlank = false;
                m_afterEquals = c == '=';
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
    bool m_afterEquals = false;   // a value may follow, quoted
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

// A table's cells as read, and where they land on the sheet. A table inside a cell takes the
// rows and columns it needs from the cell's place on; the outer table's column and row grow
// to hold it, so the other cells of that row stay in its first line and the cells right of
// it move right in every row, as Excel and LibreOffice lay a page out. Text beside a table
// in its cell takes a line of its own above or below it.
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

    // `firstColumn`: the sheet column the table starts at if nothing left of it grows.
    explicit Grid(int firstColumn) : m_firstColumn(firstColumn) {}

    int firstColumn() const { return m_firstColumn; }
    int rows() const { return m_rows; }
    void startRow()
    {
        ++m_rows;
        m_placer.newRow();
    }
    // The column of the next cell of the current row on the table's own grid; -1 past a
    // sheet's last column.
    int place(int colspan, int rowspan)
    {
        const int col = m_placer.place(m_rows - 1, colspan, rowspan);
        if (col >= 0) m_gridColumns = qMax(m_gridColumns, qMin(col + colspan, MaxColumns));
        return col;
    }
    // Keeps a cell that shows something: text within the columns read, or a table.
    void keep(Cell&& cell)
    {
        if (!cell.parts.empty()) m_nested = true;
        m_cells.push_back(std::move(cell));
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

    // Writes the text of the laid out rows into `sheet` (the first `columns` cells of each of
    // its lines) with the table's first cell at `top`, `left`; then forgets those cells.
    void put(QList<QStringList>& sheet, int top, int left, int columns)
    {
        for (Cell& c : m_cells) {
            int y = top + (m_nested ? m_rowStarts[size_t(c.row - m_firstRow)] : c.row - m_firstRow);
            const int x = left + (m_nested ? m_columnStarts[size_t(c.column)] : c.column);
            if (c.parts.empty()) {
                if (x < columns && y < sheet.size()) sheet[y][x] = textFormulaValue(c.text);
                continue;
            }
            for (Part& p : c.parts) {
                if (y >= sheet.size()) break;
                if (p.table) {
                    p.table->put(sheet, y, x, columns);
                    y += p.table->height();
                } else {
                    if (x < columns) sheet[y][x] = textFormulaValue(p.text);
                    ++y;
                }
            }
        }
        m_cells.clear();
    }

private:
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
    std::vector<Cell> m_cells;
    int m_firstRow = 0;
    std::vector<int> m_widths;
    std::vector<int> m_columnStarts{0};
    std::vector<int> m_rowStarts{0};
};

// Whether the first table of a page may hold another table: a second "<table" before the
// first one's end, by the bytes (NULs passed over, so UTF-16 and UTF-32 too). Markup in a script or
// comment may make it say so wrongly; then the rows are only held longer.
bool mayNestTables(QIODevice& f)
{
    if (!f.seek(0)) return true;
    // 1 for "<table", -1 for "</table", at `at` (its '<'), else 0.
    auto tableTag = [](const char* at, const char* end) {
        int kind = 1;
        const char* name = "table";
        for (++at; at < end && *name; ++at) {
            if (*at == 0) continue;
            const char c = (*at >= 'A' && *at <= 'Z') ? char(*at + 32) : *at;
            if (c == '/' && kind == 1 && *name == 't') kind = -1;
            else if (c == *name) ++name;
            else return 0;
        }
        return *name ? 0 : kind;
    };
    int depth = 0;
    QByteArray bytes;
    for (;;) {
        const QByteArray block = f.read(qint64(1) << 20);
        if (block.isEmpty()) return false;
        bytes += block;
        // A tag's name may run past the block: its start is looked at again with the next one.
        const qsizetype scanned = f.atEnd() ? bytes.size() : qMax<qsizetype>(bytes.size() - 32, 0);
        const char* const data = bytes.constData();
        for (const char* at = data; at < data + scanned; ++at) {
            at = static_cast<const char*>(std::memchr(at, '<', size_t(data + scanned - at)));
            if (!at) break;
            const int kind = tableTag(at, data + bytes.size());
            if (kind > 0 && ++depth > 1) return true;
            if (kind < 0 && depth > 0 && --depth == 0) return false;
        }
        bytes.remove(0, scanned);
    }
}

// The first table of the page laid out as a spreadsheet lays it out, its rows handed on as
// they end; when the table holds tables, when it ends, since a table inside a cell can widen
// a column for the rows above it too.
class TableReader {
public:
    TableReader(TextFile& file, int columns, bool holdRows, const RowSink& sink)
        : m_file(file), m_columns(columns), m_hold(holdRows), m_sink(sink), m_emptyLine(columns, QString())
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
            guard([](TableReader& r) { r.finish(); });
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
            startTable();
            return;
        }
        if (m_frames.empty()) return;
        if (is(name, "tr")) {
            endRow();
            startRow();
        } else if (isAnyOf(name, {"td", "th"})) {
            endCell();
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
        if (m_frames.empty()) return;
        if (is(name, "table")) {
            endTable();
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
    };

    // The text as a browser shows it: runs of white space one blank, none at the ends of a
    // line, a line break for <br> and between blocks.
    void text(const xmlChar* text, int length)
    {
        if (m_frames.empty() || m_hidden > 0) return;
        Frame& f = m_frames.back();
        if (!f.inCell) return;
        if (!f.keepText) {
            for (int i = 0; i < length && !f.sawText; ++i) f.sawText = !std::strchr(" \t\n\r\f", text[i]);
            return;
        }
        // Not QString::fromUtf8, which drops a byte-order mark that begins the chunk.
        const QString chunk = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom)
                                  .decode(QByteArrayView(reinterpret_cast<const char*>(text), length));
        for (QChar c : chunk) {
            if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f') {
                f.pendingSpace = true;
                continue;
            }
            if (!f.text.isEmpty() && !f.text.endsWith(u'\n')) {
                if (f.pendingBreak) append(f, u'\n');
                else if (f.pendingSpace) append(f, u' ');
            }
            f.pendingSpace = f.pendingBreak = false;
            append(f, c == QChar(0xA0) ? QChar(u' ') : c);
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
            f.cell.text = std::move(text);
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
            openFrame(0);
            return;
        }
        // A table straight in a row, outside a cell, is in a cell of its own.
        if (!m_frames.back().inCell) startCell(1, 1);
        Frame& outer = m_frames.back();
        endText(outer, false);
        // The columns it widens may have held rows handed on already; those stay as they were.
        m_hold = true;
        openFrame(outer.grid->firstColumn() + outer.cell.column);
    }
    void openFrame(int firstColumn)
    {
        Frame f;
        f.grid = std::make_unique<Grid>(firstColumn);
        m_frames.push_back(std::move(f));
    }
    void endTable()
    {
        endRow();
        if (m_frames.size() == 1) {
            handOn();
            m_frames.clear();
            stop();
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
        QList<QStringList> sheet(qMin(grid.height(), Grid::Past - m_row), m_emptyLine);
        grid.put(sheet, 0, 0, m_columns);
        for (const QStringList& line : std::as_const(sheet)) {
            if (m_row >= MaxRows) throw beyondLimit(m_file.path(), "行", MaxRows);
            if (m_row >= 1 && line.at(0).isEmpty()) {
                stop();
                return;
            }
            m_sink(line);
            ++m_row;
        }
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
    const QStringList m_emptyLine;
    htmlParserCtxtPtr m_parser = nullptr;
    std::exception_ptr m_failure;
    bool m_done = false;
    qint64 m_endTagWork = 0;
    int m_hidden = 0;          // depth in elements whose text is not shown
    std::vector<Frame> m_frames;   // the first table, then each table open inside it
    int m_flushedRows = 0;     // rows of the first table handed on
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
    const bool holdRows = mayNestTables(file.device());
    file.decode(label);
    TableReader(file, columns, holdRows, sink).read();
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
