// The .xlsx format: a zip package of XML parts, read with QuaZip and QXmlStreamReader.
#include "Workbook.h"

#include <QDir>
#include <QHash>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <quazip.h>
#include <quazipfile.h>

namespace {

// How a numeric cell becomes text: as a date and time, as a time of day alone, or as a plain
// number.
enum class ValueKind { Number, Date, Time };

// Holds the open zip for one read. The constructor throws when the file cannot be opened as a zip,
// and the destructor closes it, so a throw anywhere later in the read still releases the file.
class Package {
public:
    explicit Package(const QString& path) : m_path(path), m_zip(path)
    {
        if (!m_zip.open(QuaZip::mdUnzip))
            throw WorkbookError(QStringLiteral("无法读取EXCEL文件“%1”：文件已损坏或不是EXCEL工作簿。").arg(path));
    }
    ~Package() { m_zip.close(); }

    // Besides testing, this makes the part the zip's current file, which is what a QuaZipFile
    // opened afterwards reads. Names match regardless of case.
    bool has(const QString& part) { return m_zip.setCurrentFile(part, QuaZip::csInsensitive); }

    // A part's bytes; a missing part is an error when it is required.
    QByteArray read(const QString& part, bool required)
    {
        if (!has(part)) {
            if (!required) return {};
            throw damaged(QStringLiteral("缺少%1").arg(part));
        }
        // Opens the entry that has() selected above, so the two calls must stay in this order.
        QuaZipFile file(&m_zip);
        if (!file.open(QIODevice::ReadOnly)) throw damaged(QStringLiteral("无法解压%1").arg(part));
        const QByteArray bytes = file.readAll();
        // The zip error is checked after readAll, so a corrupt or truncated entry is reported here
        // instead of being parsed as short XML.
        if (file.getZipError() != UNZ_OK) throw damaged(QStringLiteral("无法解压%1").arg(part));
        return bytes;
    }

    // Returns the error rather than throwing it, so callers write "throw pkg.damaged(...)". The
    // message names the file and the reason.
    WorkbookError damaged(const QString& why) const
    {
        return WorkbookError(QStringLiteral("无法读取EXCEL文件“%1”：文件已损坏（%2）。").arg(m_path, why));
    }

private:
    QString m_path;
    QuaZip m_zip;
};

void checkXml(const QXmlStreamReader& xml, const Package& pkg, const QString& part)
{
    // Called after a read loop. The reader stops at the first malformed token and then reports
    // atEnd, so the loop alone cannot tell a complete part from a broken one.
    if (xml.hasError()) throw pkg.damaged(QStringLiteral("%1：%2").arg(part, xml.errorString()));
}

struct Relationship {
    QString id, type, target;
};

// The relationships of a part (an empty name: the package's own), targets as part paths.
QList<Relationship> relationships(Package& pkg, const QString& part)
{
    // Example: part "xl/workbook.xml" gives base "xl/" and reads "xl/_rels/workbook.xml.rels",
    // whose target "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml". An empty part name
    // reads "_rels/.rels". A target that starts with "/" is taken from the package root instead. A
    // missing .rels part yields an empty list.
    const QString dir = part.isEmpty() ? QString() : QFileInfo(part).path();
    const QString base = dir.isEmpty() || dir == QLatin1String(".") ? QString() : dir + QLatin1Char('/');
    const QString relsPart = base + QStringLiteral("_rels/") + QFileInfo(part).fileName() + QStringLiteral(".rels");
    const QByteArray bytes = pkg.read(relsPart, false);
    QList<Relationship> out;
    if (bytes.isEmpty()) return out;
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        xml.readNext();
        // Only Relationship elements matter. Their Id, Type and Target attributes are read without
        // checking namespaces.
        if (!xml.isStartElement() || xml.name() != QLatin1String("Relationship")) continue;
        const QXmlStreamAttributes a = xml.attributes();
        const QString target = a.value(QLatin1String("Target")).toString();
        out << Relationship{a.value(QLatin1String("Id")).toString(), a.value(QLatin1String("Type")).toString(),
                            target.startsWith(QLatin1Char('/')) ? target.mid(1) : QDir::cleanPath(base + target)};
    }
    checkXml(xml, pkg, relsPart);
    return out;
}

// Matches on the end of the type URI, so any namespace prefix is accepted. The first match wins,
// and an empty string means there is none.
QString targetOfType(const QList<Relationship>& rels, QLatin1String typeEnd)
{
    for (const Relationship& r : rels)
        if (r.type.endsWith(typeEnd)) return r.target;
    return {};
}

// Excel escapes characters XML cannot carry as _xHHHH_.
QString unescapeText(QString text)
{
    // This quick exit keeps the regular expression away from text that has no escapes.
    if (!text.contains(QLatin1String("_x"))) return text;
    static const QRegularExpression esc(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QString out;
    qsizetype last = 0;
    // Copies the text between matches and replaces each _xHHHH_ with the UTF-16 unit of that hex
    // value. A run with fewer than four hex digits is left as it is.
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
    // The reader must stand on the opening <si> or <is>. Its name is remembered so the loop stops
    // at the matching end tag and leaves the reader just past it.
    const QString end = xml.name().toString();
    // A counter rather than a flag, so every <t> inside any <rPh> block is skipped.
    int phonetic = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            // readElementText consumes the whole <t>, end tag included, so no end event for <t>
            // reaches the branch below.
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
    // A string's position in the returned list is the index that cells of type "s" store. An
    // absent part gives an empty list, and any "s" cell then fails in readXlsx.
    const QByteArray bytes = part.isEmpty() ? QByteArray() : pkg.read(part, false);
    if (bytes.isEmpty()) return out;
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("si")) out << stringItem(xml);
    }
    checkXml(xml, pkg, part);
    return out;
}

// Whether a number format shows a date, a time of day or a plain number.
ValueKind formatKind(int id, const QString& code)
{
    // Format IDs in these ranges are given a kind by ID alone, before any code is looked at.
    if ((id >= 14 && id <= 17) || id == 22 || (id >= 27 && id <= 31) || id == 36 || (id >= 50 && id <= 58))
        return ValueKind::Date;
    if ((id >= 18 && id <= 21) || (id >= 32 && id <= 35) || (id >= 45 && id <= 47)) return ValueKind::Time;
    // An ID with no code found is treated as a plain number.
    if (code.isEmpty()) return ValueKind::Number;
    // Only the first section counts; quoted text, escaped characters and [..] blocks other
    // than elapsed time are not format letters.
    QString letters;
    bool quoted = false;
    // Examples: "yyyy-mm-dd" collects y and d, so Date. "[h]:mm" turns [h] into h and adds mm, so
    // Time. "mm" alone has no y, d, h or s and falls to the month rule, so Date. "0.00;[Red]-0.00"
    // stops at ";" and gives Number.
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar ch = code.at(i);
        if (quoted) {
            quoted = ch != QLatin1Char('"');
        } else if (ch == QLatin1Char('"')) {
            quoted = true;
        } else if (ch == QLatin1Char('\\') || ch == QLatin1Char('_') || ch == QLatin1Char('*')) {
            ++i;
        } else if (ch == QLatin1Char('[')) {
            const qsizetype close = code.indexOf(QLatin1Char(']'), i);
            const QString block = code.mid(i + 1, close < 0 ? -1 : close - i - 1).toLower();
            if (block == QLatin1String("h") || block == QLatin1String("hh") || block == QLatin1String("m") ||
                block == QLatin1String("mm") || block == QLatin1String("s") || block == QLatin1String("ss"))
                letters += QLatin1Char('h');
            // An unclosed [ ends the scan, since the rest of the code lies inside the block.
            if (close < 0) break;
            i = close;
        } else if (ch == QLatin1Char(';')) {
            break;
        } else {
            letters += ch.toLower();
        }
    }
    // Checked first because "general" contains an e, which would otherwise read as a date.
    if (letters.contains(QLatin1String("general"))) return ValueKind::Number;
    const bool date = letters.contains(QLatin1Char('y')) || letters.contains(QLatin1Char('d')) ||
                      letters.contains(QLatin1Char('e'));
    const bool time = letters.contains(QLatin1Char('h')) || letters.contains(QLatin1Char('s'));
    if (date) return ValueKind::Date;
    if (time) return ValueKind::Time;
    // An m with no y, d, h or s in the section is taken as a month, not minutes.
    return letters.contains(QLatin1Char('m')) ? ValueKind::Date : ValueKind::Number;
}

// Kind of each cell style (index of <xf> in <cellXfs>).
QList<ValueKind> styleKinds(Package& pkg, const QString& part)
{
    QList<ValueKind> out;
    const QByteArray bytes = part.isEmpty() ? QByteArray() : pkg.read(part, false);
    if (bytes.isEmpty()) return out;
    // Custom codes by ID. Each xf is resolved as soon as it is read, so only numFmt elements that
    // come before it in the part are seen.
    QHash<int, QString> codes;
    QXmlStreamReader xml(bytes);
    // Keeps the xf elements of other lists out of the result, so a list index equals a cell's s
    // attribute.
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
                // A missing numFmtId reads as 0. No ID range covers 0 and no code is stored for
                // it, so the cell kind is Number.
                const int id = a.value(QLatin1String("numFmtId")).toInt();
                out << formatKind(id, codes.value(id));
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("cellXfs")) {
            inCellXfs = false;
        }
    }
    checkXml(xml, pkg, part);
    return out;
}

// "BC12" -> column 54 (0-based); -1 when the reference has no letters.
int columnOf(QStringView ref)
{
    int col = 0;
    qsizetype i = 0;
    // Letters count in bijective base 26, so "A" is 0 and "AA" is 26. Example: "BC12" gives B=2,
    // then 2*26+3=55, and 55-1=54.
    for (; i < ref.size() && ref.at(i).isLetter(); ++i) col = col * 26 + (ref.at(i).toUpper().unicode() - 'A' + 1);
    return i == 0 ? -1 : col - 1;
}

int rowOf(QStringView ref)
{
    qsizetype i = 0;
    while (i < ref.size() && ref.at(i).isLetter()) ++i;
    bool ok = false;
    const int r = ref.mid(i).toInt(&ok);
    // Example: "BC12" gives 11. "BC" fails toInt and gives -1.
    return ok ? r - 1 : -1;
}

} // namespace

namespace Workbook {

Cells readXlsx(const QString& path, int columns)
{
    Package pkg(path);
    // The package's root relationships name the workbook part. "xl/workbook.xml" is used when none
    // is listed.
    QString workbookPart = targetOfType(relationships(pkg, QString()), QLatin1String("/officeDocument"));
    if (workbookPart.isEmpty()) workbookPart = QStringLiteral("xl/workbook.xml");
    if (!pkg.has(workbookPart)) throw WorkbookError(QStringLiteral("文件“%1”不是EXCEL工作簿。").arg(path));

    // The workbook: its sheets in tab order, the active tab and the date system.
    QStringList sheetIds;
    int active = 0;
    bool date1904 = false;
    {
        QXmlStreamReader xml(pkg.read(workbookPart, true));
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement()) continue;
            const QXmlStreamAttributes a = xml.attributes();
            // activeTab is a 0-based position among the <sheet> elements, which is why it indexes
            // sheetIds directly.
            if (xml.name() == QLatin1String("workbookView") && a.hasAttribute(QLatin1String("activeTab"))) {
                active = a.value(QLatin1String("activeTab")).toInt();
            } else if (xml.name() == QLatin1String("workbookPr")) {
                const QStringView v = a.value(QLatin1String("date1904"));
                date1904 = v == QLatin1String("1") || v == QLatin1String("true");
            } else if (xml.name() == QLatin1String("sheet")) {
                // The sheet's relationship ID is matched by the attribute's local name "id", so
                // any namespace prefix works.
                for (const QXmlStreamAttribute& at : a)
                    if (at.name() == QLatin1String("id")) sheetIds << at.value().toString();
            }
        }
        checkXml(xml, pkg, workbookPart);
    }
    if (sheetIds.isEmpty()) throw WorkbookError(QStringLiteral("无法读取EXCEL文件“%1”：工作簿中没有工作表。").arg(path));
    // An active tab outside the sheet list falls back to the first sheet instead of failing.
    if (active < 0 || active >= sheetIds.size()) active = 0;

    const QList<Relationship> rels = relationships(pkg, workbookPart);
    QString sheetPart;
    // If several relationships carry the same ID, the last one wins.
    for (const Relationship& r : rels)
        if (r.id == sheetIds.at(active)) sheetPart = r.target;
    if (sheetPart.isEmpty()) throw pkg.damaged(QStringLiteral("找不到工作表"));
    const QString stringsPart = targetOfType(rels, QLatin1String("/sharedStrings"));
    const QString stylesPart = targetOfType(rels, QLatin1String("/styles"));
    const QStringList strings = sharedStrings(pkg, stringsPart);
    // Both are read once up front, because cells refer to them by index.
    const QList<ValueKind> kinds = styleKinds(pkg, stylesPart);

    Cells out;
    int lastFilled = -1;
    QXmlStreamReader xml(pkg.read(sheetPart, true));
    int row = -1;
    int lastCol = -1;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) continue;
        if (xml.name() == QLatin1String("row")) {
            const QStringView r = xml.attributes().value(QLatin1String("r"));
            // r is 1-based. A row without r follows the previous row, so a first row without r
            // becomes row 0.
            row = r.isEmpty() ? row + 1 : r.toInt() - 1;
            lastCol = -1;
            continue;
        }
        // Cells met before any <row> are ignored, because row is still -1.
        if (xml.name() != QLatin1String("c") || row < 0) continue;
        const QXmlStreamAttributes a = xml.attributes();
        const QStringView ref = a.value(QLatin1String("r"));
        int col = ref.isEmpty() ? -1 : columnOf(ref);
        // A cell's own reference overrides the row, so a row element whose r is wrong or missing
        // does not misplace the cell.
        if (!ref.isEmpty() && rowOf(ref) >= 0) row = rowOf(ref);
        // A cell without a column takes the one after the previous cell. lastCol resets at each
        // row, so the first such cell in a row lands in column 0.
        if (col < 0) col = lastCol + 1;
        lastCol = col;
        const QString type = a.value(QLatin1String("t")).toString();
        // A missing s reads as 0, the first cellXfs entry.
        const int style = a.value(QLatin1String("s")).toInt();

        // The value: <v>, or <is> for an inline string; a formula (<f>) counts by its result.
        QString raw;
        bool inlineText = false;
        // Reads up to </c> even for a cell that is then dropped. This way the outer loop resumes
        // after the cell and never sees its <v> or <is> as new elements.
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
        // Columns at or beyond the requested width are dropped. Their values were already consumed
        // above.
        if (col >= columns) continue;

        QString text;
        if (inlineText || type == QLatin1String("str") || type == QLatin1String("e")) {
            // Inline strings were already unescaped by stringItem. Formula strings and error codes
            // are kept as their text.
            text = inlineText ? raw : unescapeText(raw);
        } else if (type == QLatin1String("s")) {
            bool ok = false;
            const int i = raw.toInt(&ok);
            // A bad index means the sheet and the shared strings disagree, so the whole read fails
            // instead of leaving a blank cell.
            if (!ok || i < 0 || i >= strings.size()) throw pkg.damaged(QStringLiteral("共享字符串编号%1无效").arg(raw));
            text = strings.at(i);
        } else if (!raw.isEmpty()) {
            bool ok = false;
            const double v = raw.toDouble(&ok);
            if (!ok) {
                // A <v> that does not parse as a number is kept as its raw text.
                text = raw;
            } else if (type == QLatin1String("b")) {
                // A boolean becomes "1" or "0".
                text = QString::number(v != 0 ? 1 : 0);
            } else {
                // A style index outside the list, including every index when there is no styles
                // part, is shown as a number.
                const ValueKind kind = style >= 0 && style < kinds.size() ? kinds.at(style) : ValueKind::Number;
                if (kind == ValueKind::Date) text = dateTimeText(serialDateTime(v, date1904));
                else if (kind == ValueKind::Time) text = timeText(serialDateTime(v, date1904).time());
                else text = numberText(v);
            }
        }
        // Cells that yield no text never create rows, so blank cells do not lengthen the result.
        if (text.isEmpty()) continue;
        while (out.size() <= row) out << QStringList(columns, QString());
        // Each row is created with exactly columns entries, and col is below columns here, so the
        // index is in range. Rows skipped by the sheet remain as rows of empty strings.
        out[row][col] = text;
        lastFilled = qMax(lastFilled, row);
    }
    checkXml(xml, pkg, sheetPart);
    // Leaves the list empty when nothing was filled, and otherwise ends it at the last filled row.
    out.resize(lastFilled + 1);
    return out;
}

}
