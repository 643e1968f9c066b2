// The .xlsx format: a zip package of XML parts, read with QuaZip and QXmlStreamReader. Parts
// are read as streams with a size bound, so a small package that unpacks to gigabytes is
// refused after the bound instead of filling the memory.
#include "Workbook.h"
#include "WorkbookStream.h"

#include <QDir>
#include <QHash>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <quazip.h>
#include <quazipfile.h>

namespace {

// The most a part may unpack to; a sheet of a million full rows of the import stays below.
constexpr qint64 PartLimit = qint64(512) << 20;

class Package {
public:
    explicit Package(const QString& path) : m_path(path), m_zip(path)
    {
        if (!m_zip.open(QuaZip::mdUnzip))
            throw WorkbookError(QStringLiteral("无法读取EXCEL文件“%1”：文件已损坏或不是EXCEL工作簿。").arg(path));
    }
    ~Package() { m_zip.close(); }

    bool has(const QString& part) { return m_zip.setCurrentFile(part, QuaZip::csInsensitive); }

    // Streams a part through `parse` (which reads the XML it is given). A missing part is
    // an error when it is required, else nothing is parsed.
    template <class F>
    void parse(const QString& part, bool required, F parse)
    {
        if (!has(part)) {
            if (required) throw damaged(QStringLiteral("缺少%1").arg(part));
            return;
        }
        QuaZipFile file(&m_zip);
        if (!file.open(QIODevice::ReadOnly)) throw damaged(QStringLiteral("无法解压%1").arg(part));
        BoundedStream stream(file, PartLimit, [&file] { return file.getZipError() != UNZ_OK; });
        QXmlStreamReader xml(&stream);
        parse(xml);
        switch (stream.fault()) {
        case BoundedStream::TooLarge:
            throw WorkbookError(QStringLiteral("无法读取EXCEL文件“%1”：%2解压后超过%3 MB。").arg(m_path, part).arg(PartLimit >> 20));
        case BoundedStream::TooLongRun:
        case BoundedStream::TooManyAttributes: throw damaged(QStringLiteral("%1中有超长的内容").arg(part));
        case BoundedStream::Unreadable: throw damaged(QStringLiteral("无法解压%1").arg(part));
        case BoundedStream::None: break;
        }
        if (xml.hasError()) throw damaged(QStringLiteral("%1：%2").arg(part, xml.errorString()));
    }

    WorkbookError damaged(const QString& why) const
    {
        return WorkbookError(QStringLiteral("无法读取EXCEL文件“%1”：文件已损坏（%2）。").arg(m_path, why));
    }
    WorkbookError beyond(const char* what, int limit) const { return Workbook::beyondLimit(m_path, what, limit); }

private:
    QString m_path;
    QuaZip m_zip;
};

struct Relationship {
    QString id, type, target;
};

// The relationships of a part (an empty name: the package's own), targets as part paths.
QList<Relationship> relationships(Package& pkg, const QString& part)
{
    const QString dir = part.isEmpty() ? QString() : QFileInfo(part).path();
    const QString base = dir.isEmpty() || dir == QLatin1String(".") ? QString() : dir + QLatin1Char('/');
    const QString relsPart = base + QStringLiteral("_rels/") + QFileInfo(part).fileName() + QStringLiteral(".rels");
    QList<Relationship> out;
    pkg.parse(relsPart, false, [&](QXmlStreamReader& xml) {
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement() || xml.name() != QLatin1String("Relationship")) continue;
            const QXmlStreamAttributes a = xml.attributes();
            const QString target = a.value(QLatin1String("Target")).toString();
            out << Relationship{a.value(QLatin1String("Id")).toString(), a.value(QLatin1String("Type")).toString(),
                                target.startsWith(QLatin1Char('/')) ? target.mid(1) : QDir::cleanPath(base + target)};
        }
    });
    return out;
}

QString targetOfType(const QList<Relationship>& rels, QLatin1String typeEnd)
{
    for (const Relationship& r : rels)
        if (r.type.endsWith(typeEnd)) return r.target;
    return {};
}

// Excel escapes characters XML cannot carry as _xHHHH_.
QString unescapeText(QString text)
{
    if (!text.contains(QLatin1String("_x"))) return text;
    static const QRegularExpression esc(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QString out;
    qsizetype last = 0;
    for (auto it = esc.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(last, m.capturedStart() - last);
        out += QChar(char16_t(m.captured(1).toUShort(nullptr, 16)));
        last = m.capturedEnd();
    }
    return out + text.mid(last);
}

// The text of a string item (<si> or <is>): its <t> elements, plain or in runs; phonetic
// guides (<rPh>) are not part of the value.
QString stringItem(QXmlStreamReader& xml)
{
    QString text;
    const QString end = xml.name().toString();
    int phonetic = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("rPh")) ++phonetic;
            else if (xml.name() == QLatin1String("t") && !phonetic) text += xml.readElementText();
        } else if (xml.isEndElement()) {
            if (xml.name() == QLatin1String("rPh")) --phonetic;
            else if (xml.name() == end) break;
        }
    }
    return unescapeText(text);
}

QStringList sharedStrings(Package& pkg, const QString& part)
{
    QStringList out;
    if (part.isEmpty()) return out;
    pkg.parse(part, false, [&](QXmlStreamReader& xml) {
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("si")) out << stringItem(xml);
        }
    });
    return out;
}

// Kind of each cell style (index of <xf> in <cellXfs>).
QList<Workbook::ValueKind> styleKinds(Package& pkg, const QString& part)
{
    QList<Workbook::ValueKind> out;
    if (part.isEmpty()) return out;
    pkg.parse(part, false, [&](QXmlStreamReader& xml) {
        QHash<int, QString> codes;
        bool inCellXfs = false;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                const QXmlStreamAttributes a = xml.attributes();
                if (xml.name() == QLatin1String("numFmt")) {
                    codes.insert(a.value(QLatin1String("numFmtId")).toInt(), a.value(QLatin1String("formatCode")).toString());
                } else if (xml.name() == QLatin1String("cellXfs")) {
                    inCellXfs = true;
                } else if (inCellXfs && xml.name() == QLatin1String("xf")) {
                    const int id = a.value(QLatin1String("numFmtId")).toInt();
                    out << Workbook::formatKind(id, codes.value(id));
                }
            } else if (xml.isEndElement() && xml.name() == QLatin1String("cellXfs")) {
                inCellXfs = false;
            }
        }
    });
    return out;
}

// A cell reference "BC12" split into its column (0-based, -1 without letters) and row
// (0-based, -1 without digits); Beyond when either passes the spreadsheet's limits.
struct CellRef {
    int col = -1, row = -1;
    bool colBeyond = false, rowBeyond = false;
};

CellRef parseRef(QStringView ref)
{
    CellRef out;
    qsizetype i = 0;
    int col = 0;
    for (; i < ref.size() && ref.at(i).isLetter(); ++i) {
        if (col <= Workbook::MaxColumns) col = col * 26 + (ref.at(i).toUpper().unicode() - 'A' + 1);
    }
    if (i > 0) {
        out.colBeyond = col > Workbook::MaxColumns;
        out.col = col - 1;
    }
    if (i < ref.size()) {
        qint64 row = 0;
        for (; i < ref.size() && ref.at(i).isDigit(); ++i)
            if (row <= Workbook::MaxRows) row = row * 10 + ref.at(i).digitValue();
        out.rowBeyond = row > Workbook::MaxRows;
        out.row = int(qMin<qint64>(row, Workbook::MaxRows + 1)) - 1;
    }
    return out;
}

} // namespace

namespace Workbook {

void readXlsx(const QString& path, int columns, const RowSink& sink)
{
    Package pkg(path);
    QString workbookPart = targetOfType(relationships(pkg, QString()), QLatin1String("/officeDocument"));
    if (workbookPart.isEmpty()) workbookPart = QStringLiteral("xl/workbook.xml");
    if (!pkg.has(workbookPart)) throw notWorkbook(path);

    // The workbook: its sheets in tab order, the active tab and the date system.
    QStringList sheetIds;
    int active = 0;
    bool date1904 = false;
    // The package's main part of a document or a presentation is no workbook.
    bool workbookRoot = false;
    pkg.parse(workbookPart, true, [&](QXmlStreamReader& xml) {
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement()) continue;
            if (!workbookRoot) {
                if (xml.name() != QLatin1String("workbook")) return;
                workbookRoot = true;
            }
            const QXmlStreamAttributes a = xml.attributes();
            if (xml.name() == QLatin1String("workbookView") && a.hasAttribute(QLatin1String("activeTab"))) {
                active = a.value(QLatin1String("activeTab")).toInt();
            } else if (xml.name() == QLatin1String("workbookPr")) {
                const QStringView v = a.value(QLatin1String("date1904"));
                date1904 = v == QLatin1String("1") || v == QLatin1String("true");
            } else if (xml.name() == QLatin1String("sheet")) {
                for (const QXmlStreamAttribute& at : a)
                    if (at.name() == QLatin1String("id")) sheetIds << at.value().toString();
            }
        }
    });
    if (!workbookRoot) throw notWorkbook(path);
    if (sheetIds.isEmpty()) throw noSheets(path);
    if (active < 0 || active >= sheetIds.size()) active = 0;

    const QList<Relationship> rels = relationships(pkg, workbookPart);
    QString sheetPart;
    for (const Relationship& r : rels) {
        if (r.id != sheetIds.at(active)) continue;
        if (r.type.endsWith(QLatin1String("/chartsheet"))) throw chartSheet(path);
        sheetPart = r.target;
    }
    if (sheetPart.isEmpty()) throw pkg.damaged(QStringLiteral("找不到工作表"));
    const QString stringsPart = targetOfType(rels, QLatin1String("/sharedStrings"));
    const QString stylesPart = targetOfType(rels, QLatin1String("/styles"));
    const QStringList strings = sharedStrings(pkg, stringsPart);
    const QList<ValueKind> kinds = styleKinds(pkg, stylesPart);

    // Rows come in ascending order; the one being read is `line`. Empty rows share one list.
    const QStringList emptyLine(columns, QString());
    int handed = 0;
    pkg.parse(sheetPart, true, [&](QXmlStreamReader& xml) {
        int row = -1;
        QStringList line;
        int cellsInRow = 0;
        int lastCol = -1;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isEndElement() && xml.name() == QLatin1String("row")) {
                // Below the heading, a row without column A ends the list.
                if (row >= 1 && line.at(0).isEmpty()) return;
                for (; handed < row; ++handed) sink(emptyLine);
                sink(line);
                ++handed;
                continue;
            }
            if (!xml.isStartElement()) continue;
            if (xml.name() == QLatin1String("row")) {
                const QStringView r = xml.attributes().value(QLatin1String("r"));
                int next = row + 1;
                if (!r.isEmpty()) {
                    const CellRef ref = parseRef(r);
                    if (ref.rowBeyond) throw pkg.beyond("行", MaxRows);
                    if (ref.col >= 0 || ref.row < 0) throw pkg.damaged(QStringLiteral("行号%1无效").arg(r.left(20)));
                    next = ref.row;
                }
                if (next <= row) throw pkg.damaged(QStringLiteral("行的顺序错误"));
                if (next >= MaxRows) throw pkg.beyond("行", MaxRows);
                // A missing row below the heading has no column A either.
                if (next - 1 >= 1 && next - 1 > row) return;
                row = next;
                line = emptyLine;
                cellsInRow = 0;
                lastCol = -1;
                continue;
            }
            if (xml.name() != QLatin1String("c") || row < 0) continue;
            if (++cellsInRow > MaxColumns) throw pkg.beyond("列", MaxColumns);
            const QXmlStreamAttributes a = xml.attributes();
            const QStringView refText = a.value(QLatin1String("r"));
            int col = lastCol + 1;
            if (!refText.isEmpty()) {
                const CellRef ref = parseRef(refText);
                if (ref.colBeyond) throw pkg.beyond("列", MaxColumns);
                if (ref.rowBeyond) throw pkg.beyond("行", MaxRows);
                if (ref.col >= 0) col = ref.col;
            }
            if (col >= MaxColumns) throw pkg.beyond("列", MaxColumns);
            lastCol = col;
            const QStringView type = a.value(QLatin1String("t"));
            const int style = a.value(QLatin1String("s")).toInt();
            const bool inlineType = type == QLatin1String("inlineStr");
            const bool textType = type == QLatin1String("str") || type == QLatin1String("e");
            const bool sharedType = type == QLatin1String("s");
            const bool boolType = type == QLatin1String("b");
            const bool dateType = type == QLatin1String("d");

            // The value: <v>, or <is> for an inline string; a formula (<f>) counts by its result.
            QString raw;
            bool inlineText = false;
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isStartElement() && xml.name() == QLatin1String("v")) {
                    raw = xml.readElementText();
                } else if (xml.isStartElement() && xml.name() == QLatin1String("is")) {
                    raw = stringItem(xml);
                    inlineText = true;
                } else if (xml.isEndElement() && xml.name() == QLatin1String("c")) {
                    break;
                }
            }
            // A cell without a value, or with an empty one, is empty whatever its type (better-xlsx
            // and xlsx-stream-writer type every empty cell as a shared string).
            if (col >= columns || (raw.isEmpty() && !inlineText)) continue;

            QString text;
            if (inlineText || inlineType || textType) {
                text = inlineText ? raw : unescapeText(raw);
            } else if (sharedType) {
                bool ok = false;
                const int i = raw.toInt(&ok);
                if (!ok || i < 0 || i >= strings.size()) throw pkg.damaged(QStringLiteral("共享字符串编号%1无效").arg(raw.left(20)));
                text = strings.at(i);
            } else {
                bool ok = false;
                const double v = dateType ? isoSerial(raw, date1904, &ok) : raw.toDouble(&ok);
                if (boolType) text = booleanText(ok ? v != 0 : raw == QLatin1String("true"));
                else if (!ok) text = raw;
                else text = valueText(v, style >= 0 && style < kinds.size() ? kinds.at(style) : ValueKind::Number, date1904);
            }
            line[col] = text;
        }
    });
}

}
