#include "PaperFont.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QHash>
#include <QRawFont>
#include <QtEndian>
#include <algorithm>
#include <map>

namespace {

// Kangxi radicals and the radicals supplement: the code points that share glyphs.
constexpr quint32 RadicalsFirst = 0x2E80, RadicalsLast = 0x2FDF;
// Control characters draw nothing; the tab shares the blank's glyph.
constexpr quint32 ControlsLast = 0x1F;

quint16 u16(const QByteArray& b, qsizetype at) { return at + 2 <= b.size() ? qFromBigEndian<quint16>(b.constData() + at) : 0; }
quint32 u32(const QByteArray& b, qsizetype at) { return at + 4 <= b.size() ? qFromBigEndian<quint32>(b.constData() + at) : 0; }
void put16(QByteArray& b, quint16 v) { char c[2]; qToBigEndian(v, c); b.append(c, 2); }
void put32(QByteArray& b, quint32 v) { char c[4]; qToBigEndian(v, c); b.append(c, 4); }

struct Group { quint32 first, last, glyph; };

// The groups of the font's full Unicode map (format 12); empty when it has none.
QList<Group> unicodeGroups(const QByteArray& cmap)
{
    const int n = u16(cmap, 2);
    for (int i = 0; i < n; ++i) {
        const quint16 platform = u16(cmap, 4 + i * 8), encoding = u16(cmap, 6 + i * 8);
        const quint32 at = u32(cmap, 8 + i * 8);
        if (!((platform == 3 && encoding == 10) || (platform == 0 && (encoding == 4 || encoding == 6))))
            continue;
        if (u16(cmap, at) != 12)
            continue;
        const quint32 groups = u32(cmap, at + 12);
        if (at + 16 + qsizetype(groups) * 12 > cmap.size())
            return {};
        QList<Group> out;
        out.reserve(groups);
        for (quint32 g = 0; g < groups; ++g) {
            const qsizetype p = at + 16 + qsizetype(g) * 12;
            out.append({u32(cmap, p), u32(cmap, p + 4), u32(cmap, p + 8)});
        }
        return out;
    }
    return {};
}

// The groups less the code points [first, last].
QList<Group> without(const QList<Group>& groups, quint32 first, quint32 last)
{
    QList<Group> kept;
    for (const Group& g : groups) {
        if (g.last < first || g.first > last) {
            kept.append(g);
            continue;
        }
        if (g.first < first)
            kept.append({g.first, first - 1, g.glyph});
        if (g.last > last)
            kept.append({last + 1, g.last, g.glyph + (last + 1 - g.first)});
    }
    return kept;
}

// A character map of the groups less the radicals and the control characters.
QByteArray paperCmap(const QList<Group>& groups)
{
    const QList<Group> kept = without(without(groups, RadicalsFirst, RadicalsLast), 0, ControlsLast);
    QByteArray t;
    put16(t, 0);
    put16(t, 2);
    put16(t, 0); put16(t, 4); put32(t, 20);   // Unicode full repertoire
    put16(t, 3); put16(t, 10); put32(t, 20);  // Windows UCS-4, the same table
    put16(t, 12);
    put16(t, 0);
    put32(t, quint32(16 + kept.size() * 12));
    put32(t, 0);
    put32(t, quint32(kept.size()));
    for (const Group& g : kept) {
        put32(t, g.first);
        put32(t, g.last);
        put32(t, g.glyph);
    }
    return t;
}

QByteArray nameTable(const QString& family, const QString& style)
{
    const QString full = family + QLatin1Char(' ') + style;
    QString postscript = full;
    postscript.remove(QLatin1Char(' '));
    const std::pair<int, QString> names[] = {{1, family}, {2, style}, {4, full}, {6, postscript}};
    QByteArray strings, t;
    put16(t, 0);
    put16(t, quint16(std::size(names)));
    put16(t, quint16(6 + std::size(names) * 12));
    for (const auto& [id, text] : names) {
        QByteArray utf16;
        for (const QChar c : text)
            put16(utf16, c.unicode());
        put16(t, 3); put16(t, 1); put16(t, 0x409); put16(t, quint16(id));
        put16(t, quint16(utf16.size()));
        put16(t, quint16(strings.size()));
        strings += utf16;
    }
    return t + strings;
}

quint32 checksum(const QByteArray& data)
{
    quint32 sum = 0;
    for (qsizetype i = 0; i < data.size(); i += 4) {
        char word[4] = {0, 0, 0, 0};
        for (int k = 0; k < 4 && i + k < data.size(); ++k)
            word[k] = data.at(i + k);
        sum += qFromBigEndian<quint32>(word);
    }
    return sum;
}

QByteArray sfnt(const std::map<QByteArray, QByteArray>& tables)
{
    const quint16 n = quint16(tables.size());
    quint16 power = 1, log = 0;
    while (power * 2 <= n) { power *= 2; ++log; }
    qsizetype size = 12 + n * 16;
    for (const auto& [tag, data] : tables)
        size += (data.size() + 3) / 4 * 4;
    // One buffer of the final size: the Chinese faces are tens of megabytes.
    QByteArray out;
    out.reserve(size);
    out.append(tables.count("CFF ") ? QByteArray("OTTO") : QByteArray("\x00\x01\x00\x00", 4));
    put16(out, n);
    put16(out, quint16(power * 16));
    put16(out, log);
    put16(out, quint16(n * 16 - power * 16));
    quint32 offset = 12 + n * 16;
    for (const auto& [tag, data] : tables) {   // a std::map keeps the tags in order
        out.append(tag);
        put32(out, checksum(data));
        put32(out, offset);
        put32(out, quint32(data.size()));
        offset += quint32((data.size() + 3) / 4 * 4);
    }
    for (const auto& [tag, data] : tables) {
        out.append(data);
        while (out.size() % 4)
            out.append('\0');
    }
    return out;
}

// The family name of the paper copy of the raw font, made and registered at first use;
// empty when the font needs none (or cannot be copied).
QString paperFamily(const QRawFont& raw)
{
    static QHash<QString, QString> made;
    const QString key = raw.familyName() + QLatin1Char('/') + raw.styleName();
    if (made.contains(key))
        return made.value(key);
    QString family;
    const QList<Group> groups = unicodeGroups(raw.fontTable("cmap"));
    const bool radicals = std::any_of(groups.cbegin(), groups.cend(), [](const Group& g) {
        return g.first <= RadicalsLast && g.last >= RadicalsFirst;
    });
    if (radicals || !raw.fontTable("GSUB").isEmpty()) {
        // No GSUB: shaping then draws only the glyphs the character map names, each of
        // which the PDF maps back to its character. Substituted forms (the digits of
        // mixed text among them) have no character of their own and would read as nothing.
        static const char* const tags[] = {"BASE", "CFF ", "GDEF", "GPOS", "OS/2", "VORG", "head",
                                           "hhea", "hmtx", "maxp", "post", "vhea", "vmtx", "glyf", "loca",
                                           "cvt ", "fpgm", "prep", "gasp"};
        std::map<QByteArray, QByteArray> tables;
        for (const char* tag : tags) {
            const QByteArray data = raw.fontTable(tag);
            if (!data.isEmpty())
                tables[QByteArray(tag)] = data;
        }
        const QString name = QStringLiteral("TKW Paper ") + raw.familyName();
        tables["cmap"] = paperCmap(groups);
        tables["name"] = nameTable(name, raw.styleName());
        if (QFontDatabase::addApplicationFontFromData(sfnt(tables)) >= 0)
            family = name;
    }
    made.insert(key, family);
    return family;
}

} // namespace

QFont PaperFont::forPaper(const QFont& font)
{
    const QRawFont raw = QRawFont::fromFont(font, QFontDatabase::SimplifiedChinese);
    if (!raw.isValid())
        return font;
    const QString copy = paperFamily(raw);
    if (copy.isEmpty())
        return font;
    // The copy takes the Chinese face's place: first when that face is the font itself,
    // else right after the face the font resolves to, before any other fallback.
    QFont paper = font;
    const QString face = QFontInfo(font).family();
    paper.setFamilies(face == raw.familyName() ? QStringList{copy} : QStringList{face, copy});
    return paper;
}
