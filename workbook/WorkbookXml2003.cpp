// XML Spreadsheet 2003: a whole workbook in one XML file (Excel's "XML 表格 2003", often
// saved as .xls), read as a stream with QXmlStreamReader. A document type definition is
// refused before anything in it is used, so no entity is ever expanded; runs of text are
// bounded as in .xlsx.
#include "Workbook.h"
#include "WorkbookStream.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <limits>
#include <map>

namespace {

const QLatin1String SpreadsheetNs("urn:schemas-microsoft-com:office:spreadsheet");

// An attribute by its local name: writers differ on whether they prefix them (ss:Index).
QStringView attribute(const QXmlStreamAttributes& attributes, QLatin1String name)
{
    for (const QXmlStreamAttribute& a : attributes)
        if (a.name() == name) return a.value();
    return {};
}

// A whole number attribute of at least `least`; empty text gives `absent`.
bool number(QStringView text, int absent, int least, int& out)
{
    if (text.isEmpty()) {
        out = absent;
        return true;
    }
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    out = int(qBound(qlonglong(least), v, qlonglong(std::numeric_limits<int>::max())));
    return ok && v >= least;
}

class Reader {
public:
    Reader(const QString& path, int columns, const Workbook::RowSink& sink)
        : m_path(path), m_columns(columns), m_sink(sink), m_emptyLine(columns, QString())
    {
    }

    // Reads the sheet at `index`, or with -1 the one the workbook names active (else the
    // first); false when the workbook has no such sheet.
    bool read(int index)
    {
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly))
            throw Workbook::cannotOpen(m_path, file.errorString());
        BoundedStream stream(file, std::numeric_limits<qint64>::max());
        QXmlStreamReader xml(&stream);
        const bool found = workbook(xml, index);
        // A fault of the stream shows up in the parser too; the stream's own message says more.
        streamFault(stream);
        if (xml.hasError()) throw damaged(xml.errorString());
        return found;
    }

private:
    WorkbookError damaged(const QString& why) const
    {
        return WorkbookError(QStringLiteral("无法读取EXCEL文件“%1”：文件已损坏（%2）。").arg(m_path, why));
    }

    void streamFault(const BoundedStream& stream) const
    {
        switch (stream.fault()) {
        case BoundedStream::TooLongRun: throw damaged(QStringLiteral("有超长的内容"));
        case BoundedStream::TooManyAttributes: throw Workbook::tooLong(m_path);
        case BoundedStream::Unreadable:
        case BoundedStream::TooLarge: throw damaged(QStringLiteral("无法读取文件"));
        case BoundedStream::None: break;
        }
    }

    // The next token; a document type definition ends the reading.
    QXmlStreamReader::TokenType next(QXmlStreamReader& xml) const
    {
        const QXmlStreamReader::TokenType t = xml.readNext();
        if (t == QXmlStreamReader::DTD)
            throw WorkbookError(QStringLiteral("无法读取EXCEL文件“%1”：文件含有文档类型定义（DTD），不予读取。").arg(m_path));
        return t;
    }

    // Moves to the next child element of the current one; false at its end.
    bool child(QXmlStreamReader& xml) const
    {
        while (!xml.atEnd()) {
            const QXmlStreamReader::TokenType t = next(xml);
            if (t == QXmlStreamReader::StartElement) return true;
            if (t == QXmlStreamReader::EndElement) return false;
        }
        return false;
    }

    bool workbook(QXmlStreamReader& xml, int index)
    {
        if (!child(xml)) return false;
        if (xml.name() != QLatin1String("Workbook") || xml.namespaceUri() != SpreadsheetNs)
            throw Workbook::notWorkbook(m_path);
        int active = qMax(index, 0);
        int sheet = 0;
        while (child(xml)) {
            const QStringView name = xml.name();
            if (name == QLatin1String("ExcelWorkbook")) {
                while (child(xml)) {
                    if (xml.name() == QLatin1String("ActiveSheet") && index < 0) active = xml.readElementText().toInt();
                    else {
                        m_date1904 = m_date1904 || xml.name() == QLatin1String("Date1904");
                        xml.skipCurrentElement();
                    }
                }
            } else if (name == QLatin1String("Styles")) {
                styles(xml);
            } else if (name == QLatin1String("Worksheet") && sheet++ == active) {
                worksheet(xml);
                return true;
            } else {
                xml.skipCurrentElement();
            }
        }
        return false;
    }

    void styles(QXmlStreamReader& xml)
    {
        while (child(xml)) {
            if (xml.name() != QLatin1String("Style")) {
                xml.skipCurrentElement();
                continue;
            }
            const QXmlStreamAttributes a = xml.attributes();
            Style& style = m_styles[attribute(a, QLatin1String("ID")).toString()];
            style.parent = attribute(a, QLatin1String("Parent")).toString();
            while (child(xml)) {
                if (xml.name() == QLatin1String("NumberFormat")) {
                    style.hasFormat = true;
                    style.kind = Workbook::formatKind(0, Workbook::namedFormatCode(attribute(xml.attributes(), QLatin1String("Format")).toString()));
                }
                xml.skipCurrentElement();
            }
        }
    }

    // The number format of a style: its own, else its parent's, else the default style's.
    Workbook::ValueKind kind(const QString& id)
    {
        const auto known = m_kinds.constFind(id);
        if (known != m_kinds.constEnd()) return *known;
        Workbook::ValueKind out = Workbook::ValueKind::Number;
        QString at = id;
        for (int depth = 0; depth < 64; ++depth) {
            const auto style = m_styles.constFind(at);
            if (style != m_styles.constEnd() && style->hasFormat) {
                out = style->kind;
                break;
            }
            if (style != m_styles.constEnd() && !style->parent.isEmpty()) at = style->parent;
            else if (at != QLatin1String("Default")) at = QStringLiteral("Default");
            else break;
        }
        m_kinds.insert(id, out);
        return out;
    }

    void worksheet(QXmlStreamReader& xml)
    {
        while (child(xml)) {
            if (xml.name() == QLatin1String("Table")) {
                table(xml);
                return;
            }
            xml.skipCurrentElement();
        }
    }

    // The rows of the sheet in order, as in .xlsx: below the heading, a row without column A
    // (a missing one too) ends the list.
    void table(QXmlStreamReader& xml)
    {
        int row = -1;
        int handed = 0;
        // Cells covered from rows above (MergeDown): first column -> (last column, last row).
        std::map<int, std::pair<int, int>> covered;
        int lastColumn = -1;
        while (child(xml)) {
            if (xml.name() == QLatin1String("Column")) {
                lastColumn = column(xml.attributes(), lastColumn);
                xml.skipCurrentElement();
                continue;
            }
            if (xml.name() != QLatin1String("Row")) {
                xml.skipCurrentElement();
                continue;
            }
            const QXmlStreamAttributes a = xml.attributes();
            int next = 0, span = 0;
            if (!number(attribute(a, QLatin1String("Index")), row + 2, 1, next) || next - 1 <= row)
                throw damaged(QStringLiteral("行号%1无效").arg(attribute(a, QLatin1String("Index")).left(20)));
            if (!number(attribute(a, QLatin1String("Span")), 0, 0, span))
                throw damaged(QStringLiteral("行数%1无效").arg(attribute(a, QLatin1String("Span")).left(20)));
            --next;
            if (next >= Workbook::MaxRows || span >= Workbook::MaxRows - next) throw Workbook::beyondLimit(m_path, "行", Workbook::MaxRows);
            if (next - 1 >= 1 && next - 1 > row) return;
            row = next;
            const QString rowStyle = attribute(a, QLatin1String("StyleID")).toString();
            QStringList line = m_emptyLine;
            cells(xml, row, rowStyle, covered, line);
            if (row >= 1 && line.at(0).isEmpty()) return;
            for (; handed < row; ++handed) m_sink(m_emptyLine);
            for (int i = 0; i <= span; ++i) m_sink(line);
            row += span;
            handed = row + 1;
        }
    }

    // A column's style, for the cells that name none (nor their row); the last column it
    // covers (with its span) is returned.
    int column(const QXmlStreamAttributes& a, int last)
    {
        int first = 0, span = 0;
        if (!number(attribute(a, QLatin1String("Index")), last + 2, 1, first))
            throw damaged(QStringLiteral("列号%1无效").arg(attribute(a, QLatin1String("Index")).left(20)));
        number(attribute(a, QLatin1String("Span")), 0, 0, span);
        --first;
        if (first >= Workbook::MaxColumns || span >= Workbook::MaxColumns - first)
            throw Workbook::beyondLimit(m_path, "列", Workbook::MaxColumns);
        const QString style = attribute(a, QLatin1String("StyleID")).toString();
        if (!style.isEmpty()) m_columnStyles[first] = {first + span, style};
        return first + span;
    }

    QString columnStyle(int col) const
    {
        const auto it = m_columnStyles.upper_bound(col);
        if (it == m_columnStyles.begin()) return {};
        const auto& [last, style] = std::prev(it)->second;
        return col <= last ? style : QString();
    }

    void cells(QXmlStreamReader& xml, int row, const QString& rowStyle, std::map<int, std::pair<int, int>>& covered,
               QStringList& line)
    {
        int col = 0;
        int count = 0;
        while (child(xml)) {
            if (xml.name() != QLatin1String("Cell")) {
                xml.skipCurrentElement();
                continue;
            }
            if (++count > Workbook::MaxColumns) throw Workbook::beyondLimit(m_path, "列", Workbook::MaxColumns);
            const QXmlStreamAttributes a = xml.attributes();
            const QStringView indexText = attribute(a, QLatin1String("Index"));
            int across = 0, down = 0;
            if (!indexText.isEmpty()) {
                if (!number(indexText, 0, 1, col)) throw damaged(QStringLiteral("列号%1无效").arg(indexText.left(20)));
                --col;
            } else {
                col = uncovered(covered, col, row);
            }
            if (col >= Workbook::MaxColumns) throw Workbook::beyondLimit(m_path, "列", Workbook::MaxColumns);
            number(attribute(a, QLatin1String("MergeAcross")), 0, 0, across);
            number(attribute(a, QLatin1String("MergeDown")), 0, 0, down);
            across = qMin(across, Workbook::MaxColumns - 1 - col);
            if (down > 0) covered[col] = {col + across, row + qMin(down, Workbook::MaxRows)};
            QString style = attribute(a, QLatin1String("StyleID")).toString();
            if (style.isEmpty()) style = rowStyle;
            if (style.isEmpty()) style = columnStyle(col);

            QString type, text;
            bool data = false;
            while (child(xml)) {
                if (xml.name() == QLatin1String("Data")) {
                    data = true;
                    type = attribute(xml.attributes(), QLatin1String("Type")).toString();
                    text = dataText(xml);
                } else {
                    // A comment, a named range, smart tags: no part of the value.
                    xml.skipCurrentElement();
                }
            }
            if (data && col < m_columns) line[col] = value(type, text, style);
            col += across + 1;
        }
    }

    // The first column from `col` on that no cell of a row above covers in `row`.
    static int uncovered(std::map<int, std::pair<int, int>>& covered, int col, int row)
    {
        for (auto it = covered.upper_bound(col); it != covered.begin();) {
            --it;
            if (it->second.second < row) {
                it = covered.erase(it);
            } else if (it->second.first >= col) {
                col = it->second.first + 1;
                it = covered.upper_bound(col);
            } else {
                break;
            }
        }
        return col;
    }

    // All the text of a Data element; its rich text is HTML elements inside it, each run
    // short enough for the stream's bound, so the whole is bounded here.
    QString dataText(QXmlStreamReader& xml) const
    {
        QString text;
        int depth = 1;
        while (depth > 0 && !xml.atEnd()) {
            const QXmlStreamReader::TokenType t = next(xml);
            if (t == QXmlStreamReader::Characters) {
                text += xml.text();
                if (text.size() > Workbook::MaxCellChars) throw Workbook::tooLong(m_path);
            }
            else if (t == QXmlStreamReader::StartElement) ++depth;
            else if (t == QXmlStreamReader::EndElement) --depth;
        }
        return text;
    }

    QString value(const QString& type, const QString& text, const QString& style)
    {
        bool ok = false;
        if (type == QLatin1String("Number")) {
            const double v = text.trimmed().toDouble(&ok);
            return ok ? Workbook::valueText(v, kind(style), m_date1904) : text;
        }
        if (type == QLatin1String("DateTime")) {
            const double v = Workbook::isoSerial(text.trimmed(), m_date1904, &ok);
            return ok ? Workbook::valueText(v, kind(style), m_date1904) : text;
        }
        if (type == QLatin1String("Boolean")) {
            const QString t = text.trimmed();
            return Workbook::booleanText(t == QLatin1String("1") || t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0);
        }
        return text;
    }

    struct Style {
        QString parent;
        bool hasFormat = false;
        Workbook::ValueKind kind = Workbook::ValueKind::Number;
    };

    QString m_path;
    int m_columns;
    const Workbook::RowSink& m_sink;
    QStringList m_emptyLine;
    bool m_date1904 = false;
    QHash<QString, Style> m_styles;
    QHash<QString, Workbook::ValueKind> m_kinds;
    std::map<int, std::pair<int, QString>> m_columnStyles;   // first column -> (last column, style)
};

} // namespace

namespace Workbook {

bool looksLikeXml2003(const QByteArray& head)
{
    // UTF-8, or UTF-16 by its byte order mark.
    const bool utf16 = head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF");
    QStringDecoder decode(utf16 ? QStringDecoder::Utf16 : QStringDecoder::Utf8);
    const QString text = decode(head);
    qsizetype at = 0;
    while (at < text.size() && (text.at(at).isSpace() || text.at(at) == QChar(0xFEFF))) ++at;
    if (at >= text.size() || text.at(at) != QLatin1Char('<')) return false;
    static const QRegularExpression mark(
        QStringLiteral("<\\?mso-application\\s[^>]*progid\\s*=\\s*[\"']Excel\\.Sheet[\"']|"
                       "<(?:[A-Za-z_][\\w.-]*:)?Workbook\\s[^>]*urn:schemas-microsoft-com:office:spreadsheet"));
    return mark.match(text, at).hasMatch();
}

void readXml2003(const QString& path, int columns, const RowSink& sink)
{
    Reader reader(path, columns, sink);
    // An active sheet the workbook does not have: the first.
    if (!reader.read(-1) && !reader.read(0))
        throw noSheets(path);
}

}
