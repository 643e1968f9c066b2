// The page's pre-scan: its named encoding, the bounds of its runs and tags, Excel's
// conditional blocks taken out, and the look for a table inside the first one.
#include "WorkbookPageScan.h"
#include "WorkbookTextFile.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <array>
#include <cstring>

namespace Workbook {

namespace {

// The parser holds a text or a tag until its end has come, so a run without '<' longer than
// TextLimit is refused rather than gathered; so is a run without '>' longer than TagLimit:
// the parser compares each attribute of a tag with all before it, and no spreadsheet's tag
// or cell text comes near it (a cell holds 32,767 characters).
constexpr qsizetype TextLimit = qsizetype(8) << 20;
constexpr qsizetype TagLimit = qsizetype(128) << 10;
// The parser compares each attribute of a tag with all before it, so a small hostile page
// could keep it busy for minutes; no spreadsheet's tag comes near it.
constexpr int MaxAttributes = 256;

// mayNestTables' look through the bytes, block by block.
class NestingScan {
public:
    enum Answer { Unknown, Nested, NotNested };

    Answer take(const char* at, const char* const end)
    {
        while (at < end) {
            if (m_state == Text) {
                at = static_cast<const char*>(std::memchr(at, '<', size_t(end - at)));
                if (!at) break;
                m_state = Tag;
                m_read = 0;
                ++at;
                continue;
            }
            const char c = *at++;
            if (c == 0) continue;
            if (m_state == Comment) {
                if (c == '>' && m_dashes >= 2) m_state = Text;
                m_dashes = c == '-' ? m_dashes + 1 : 0;
                if (m_state == Comment && m_dashes == 0) {
                    // On to the next dash at once.
                    const char* dash = static_cast<const char*>(std::memchr(at, '-', size_t(end - at)));
                    at = dash ? dash : end;
                }
                continue;
            }
            const char lower = (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
            if (m_state == SpanTag) {
                if (c == '>') {
                    m_state = Text;
                    m_layoutNext = Layout[m_read] == 0;
                } else if (Layout[m_read] != 0) {
                    m_read = lower == Layout[m_read] ? m_read + 1 : lower == Layout[0] ? 1 : 0;
                }
                continue;
            }
            // After '<': the word looked for, told by its first character, matched so far.
            if (m_read == 0) m_word = lower == '!' ? "!--" : lower == '/' ? "/table" : lower == 's' ? "span" : "table";
            if (lower != m_word[m_read]) {
                // No tag looked for: the character is looked at again as text (it may be a '<').
                m_state = Text;
                m_layoutNext = false;
                --at;
            } else if (m_word[++m_read] == 0) {
                m_state = Text;
                const bool layout = m_layoutNext;
                m_layoutNext = false;
                if (m_word[0] == '!') {
                    m_state = Comment;
                    m_dashes = 0;
                } else if (m_word[0] == 's') {
                    m_state = SpanTag;
                    m_read = 0;
                } else if (m_word[0] == 't') {
                    if (layout) ++m_layoutTables;
                    else if (++m_depth > 1) return Nested;
                } else if (m_layoutTables > 0) {
                    --m_layoutTables;
                } else if (m_depth > 0 && --m_depth == 0) {
                    return NotNested;
                }
            }
        }
        return Unknown;
    }

private:
    enum State { Text, Tag, Comment, SpanTag };
    static constexpr char Layout[] = "vglayout2";
    State m_state = Text;
    const char* m_word = "";
    int m_read = 0;
    int m_dashes = 0;
    int m_depth = 0;
    bool m_layoutNext = false;   // the tag before was Excel's layout span
    int m_layoutTables = 0;      // Excel's layout tables open
};

} // namespace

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

bool TagBounds::take(QByteArray& bytes, qsizetype from)
{
    char* const data = bytes.data();
    const qsizetype base = m_taken - from;   // of bytes[0] among all taken
    m_taken += bytes.size() - from;
    const char* at = data + from;
    const char* const end = data + bytes.size();
    while (at < end) {
        if (!m_inTag && !m_afterLt) {
            // Text, or a tag that is no start tag: on to the next '<' at once.
            const char* lt = static_cast<const char*>(std::memchr(at, '<', size_t(end - at)));
            if (!run(at, lt ? lt : end, false)) return false;
            if (!lt) break;
            at = lt;
        } else if (m_quote) {
            // A quoted value: on to its end at once.
            const char* close = static_cast<const char*>(std::memchr(at, m_quote, size_t(end - at)));
            if (!run(at, close ? close : end, true)) return false;
            if (!close) break;
            at = close;
        }
        const char c = *at++;
        m_sinceLt = c == '<' ? 0 : m_sinceLt + 1;
        m_sinceGt = c == '>' ? 0 : m_sinceGt + 1;
        if (m_sinceLt > TextLimit || m_sinceGt > TagLimit) return false;
        const bool closedXmlWay = c == '>' && m_afterSlash && m_inTag;
        if (!tag(c)) return false;
        m_afterSlash = c == '/' && m_inTag && !m_quote;
        if (m_afterLt) m_tagStart = base + (at - data) - 1;
        if (closedXmlWay) openCell(data + (m_tagStart - base), data + (at - data) - 2);
        if (m_inTag && !m_quote && plain(c)) {
            // A name or value goes on: its further characters change nothing but the counts.
            const char* word = at;
            while (at < end && plain(*at)) ++at;
            m_sinceLt += at - word;
            m_sinceGt += at - word;
            if (m_sinceLt > TextLimit || m_sinceGt > TagLimit) return false;
        }
    }
    return true;
}

inline bool TagBounds::plain(char c)
{
    static constexpr auto table = [] {
        std::array<bool, 256> t{};
        t.fill(true);
        for (const unsigned char m : {' ', '\t', '\n', '\r', '\f', '=', '"', '\'', '<', '>', '/', '\0'}) t[m] = false;
        return t;
    }();
    return table[static_cast<unsigned char>(c)];
}

inline bool TagBounds::run(const char* at, const char* runEnd, bool quoted)
{
    if (quoted) {
        for (const char* mark = at; (mark = static_cast<const char*>(std::memchr(mark, '>', size_t(runEnd - mark))));) {
            if (m_sinceGt + (mark - at) > TagLimit) return false;
            m_sinceGt = -(++mark - at);
        }
        for (const char* mark = at; (mark = static_cast<const char*>(std::memchr(mark, '<', size_t(runEnd - mark))));) {
            if (m_sinceLt + (mark - at) > TextLimit) return false;
            m_sinceLt = -(++mark - at);
        }
        m_sinceGt += runEnd - at;
        m_sinceLt += runEnd - at;
    } else {
        const char* gt = static_cast<const char*>(memrchr(at, '>', size_t(runEnd - at)));
        m_sinceGt = gt ? runEnd - gt - 1 : m_sinceGt + (runEnd - at);
        m_sinceLt += runEnd - at;
    }
    return m_sinceLt <= TextLimit && m_sinceGt <= TagLimit;
}

inline void TagBounds::openCell(char* lt, char* slash)
{
    const auto lower = [](char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); };
    if (lower(lt[1]) == 't' && std::strchr("dhr", lower(lt[2])) && lt[2] && std::strchr(" \t\r\n\f/>", lt[3]))
        *slash = ' ';
}

inline bool TagBounds::tag(char c)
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

void ConditionalBlocks::take(QByteArrayView bytes, QByteArray& out, bool last)
{
    if (!m_held.isEmpty()) {
        m_held.append(bytes);
        bytes = m_held;
    }
    const char* at = bytes.data();
    const char* const end = at + bytes.size();
    const char* passed = at;   // what lies before has been passed on or left out
    const auto passUpTo = [&](const char* to) {
        if (m_skipFrom == 0) out.append(passed, to - passed);
        passed = to;
    };
    while (at < end) {
        if (m_inComment) {
            const char* close = static_cast<const char*>(memmem(at, size_t(end - at), "-->", 3));
            at = close ? close + 3 : last ? end : qMax(at, end - 2);
            if (!close) break;
            m_inComment = false;
            continue;
        }
        const char* lt = static_cast<const char*>(std::memchr(at, '<', size_t(end - at)));
        if (!lt) {
            at = end;
            break;
        }
        at = lt;
        const QByteArrayView rest(at, end - at);
        if (rest.size() > 1 && rest.at(1) != '!') {
            ++at;
            continue;
        }
        if (!last && undecided(rest)) break;
        if (rest.startsWith("<!--")) {
            at += 4;
            m_inComment = true;
            continue;
        }
        passUpTo(at);
        if (const qsizetype length = marker(rest.first(qMin(rest.size(), MaxMarker)))) passed = at += length;
        else ++at;
    }
    passUpTo(at);
    m_held = QByteArray(at, end - at);
}

inline bool ConditionalBlocks::mayBegin(QByteArrayView text, QByteArrayView what)
{
    const qsizetype n = qMin(text.size(), what.size());
    return text.first(n).compare(what.first(n), Qt::CaseInsensitive) == 0;
}

inline bool ConditionalBlocks::opensBlock(QByteArrayView text)
{
    return text.size() > 5 && mayBegin(text, "<![if") && std::strchr(" \t\r\n\f", text.at(5)) && text.at(5);
}

inline bool ConditionalBlocks::undecided(QByteArrayView rest)
{
    if (rest.size() < 10 && mayBegin(rest, "<![endif]>")) return true;
    if (rest.size() < 4 && mayBegin(rest, "<!--")) return true;
    if (rest.size() <= 5) return mayBegin(rest, "<![if");
    return rest.size() < MaxMarker && opensBlock(rest) && !rest.contains('>');
}

inline qsizetype ConditionalBlocks::marker(QByteArrayView text)
{
    static constexpr QByteArrayView endIf("<![endif]>");
    if (text.size() >= endIf.size() && mayBegin(text, endIf)) {
        if (m_depth > 0) {
            if (m_skipFrom == m_depth) m_skipFrom = 0;
            --m_depth;
        }
        return endIf.size();
    }
    const qsizetype close = opensBlock(text) ? text.indexOf('>') : -1;
    if (close < 0 || text.at(close - 1) != ']' || text.sliced(1, close - 1).contains('<')) return 0;
    const QByteArrayView condition = text.sliced(5, close - 6).trimmed();
    ++m_depth;
    if (m_skipFrom == 0 && (condition.startsWith('!') || condition.compare("supportMisalignedColumns", Qt::CaseInsensitive) == 0))
        m_skipFrom = m_depth;
    return close + 1;
}

bool mayNestTables(QIODevice& f)
{
    if (!f.seek(0)) return true;
    NestingScan scan;
    for (;;) {
        const QByteArray block = f.read(qint64(1) << 20);
        if (block.isEmpty()) return false;
        switch (scan.take(block.constData(), block.constData() + block.size())) {
        case NestingScan::Nested: return true;
        case NestingScan::NotNested: return false;
        case NestingScan::Unknown: break;
        }
    }
}

}
