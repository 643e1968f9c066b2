// A web page's style sheets: the number formats their rules give by class, the kind of value
// each format gives, and the text of a style sheet a page links to.
#include "WorkbookPageFormats.h"
#include "WorkbookTextFile.h"

#include <cstring>

namespace Workbook {

namespace {

// A cell's number format: Excel's own property, and a web system's, which Excel reads as it.
constexpr const char* FormatProperties[] = {"mso-number-format", "vnd.ms-excel.numberformat"};

} // namespace

// Feeds the text one character at a time into the rule reader, whose state lives in members
// between calls, so a style sheet given in several pieces is read as if whole.
void PageFormats::take(QStringView css)
{
    for (const QChar c : css) step(c);
}

// Rules read here are marked as linked, so rule() lets them fill in a format or parent that no
// rule of the page itself has set, and nothing more.
void PageFormats::takeLinked(QStringView css)
{
    // The reset before and after keeps a rule the page left open from running into the linked
    // sheet, and one the sheet leaves open from swallowing the page text that follows.
    nextRule();
    m_linked = true;
    take(css);
    nextRule();
    m_linked = false;
}

// Follows mso-style-parent from class `name`. It returns Format with the first code on the chain.
// It returns NoFormat when a rule exists but none on the chain gives a code, and Undefined when
// `name` has no rule. `code` is written only for Format.
PageFormats::Lookup PageFormats::format(QByteArrayView name, QString* code) const
{
    Lookup found = Undefined;
    QByteArray at = name.toByteArray();
    // The 16-step bound ends a loop through two or more classes (a → b → a) as NoFormat. A class
    // naming itself stops at once.
    for (int depth = 0; depth < 16; ++depth) {
        const auto rule = m_rules.constFind(at);
        if (rule == m_rules.constEnd()) break;
        if (rule->hasCode) {
            *code = rule->code;
            return Format;
        }
        found = NoFormat;
        if (rule->parent.isEmpty() || rule->parent == at) break;
        at = rule->parent;
    }
    return found;
}

// A quick case-insensitive substring test on a raw style attribute. It may say yes to text that
// only mentions a property name, so declaredFormat() still decides.
bool PageFormats::mayDeclareFormat(const char* style)
{
    for (const char* property : FormatProperties)
        if (strcasestr(style, property)) return true;
    return false;
}

// The parent an inline style names is read but not used.
bool PageFormats::declaredFormat(QStringView declarations, QString* code)
{
    QString parent;
    return PageFormats::declarations(declarations, code, &parent);
}

// Returns to reading a selector and drops any half-read rule, quote, escape or comment.
void PageFormats::nextRule()
{
    m_state = Selector;
    m_quote = QChar();
    m_escape = m_comment = false;
    m_selector.clear();
    m_block.clear();
}

// Each character either continues a comment, a quoted string or an escape, or moves the reader
// between Selector, Block and Skip. A quoted or escaped brace never opens or closes a block.
inline void PageFormats::step(QChar c)
{
    if (m_comment) {
        if (c == u'/' && m_lastStar) m_comment = false;
        m_lastStar = c == u'*';
        return;
    }
    QString& text = m_state == Block ? m_block : m_selector;
    if (m_escape || !m_quote.isNull()) {
        if (m_escape) m_escape = false;
        else if (c == u'\\') m_escape = true;
        else if (c == m_quote) m_quote = QChar();
        keep(text, c);
        return;
    }
    if (c == u'*' && text.endsWith(u'/')) {
        text.chop(1);
        m_comment = true;
        m_lastStar = false;
        return;
    }
    if (c == u'\\') m_escape = true;
    else if (c == u'"' || c == u'\'') m_quote = c;
    // Quotes and escapes are tracked while skipping too, so a brace in a string inside @media
    // leaves the depth alone.
    if (m_state == Skip) {
        if (c == u'{') ++m_depth;
        else if (c == u'}' && --m_depth == 0) nextRule();
        return;
    }
    if (c == u'{') {
        // For a block inside a block the depth starts at 2. The outer block's '}' then ends the
        // skip as well, and the outer rule is dropped with it.
        if (m_state == Block || m_selector.trimmed().startsWith(u'@')) {
            // An at-rule's block (@page, @media), or a block inside a block: passed over whole.
            m_depth = m_state == Block ? 2 : 1;
            m_state = Skip;
            m_selector.clear();
            m_block.clear();
        } else {
            m_state = Block;
        }
        return;
    }
    // A '}' outside any block is stray and only resets.
    if (c == u'}') {
        if (m_state == Block) rule();
        nextRule();
        return;
    }
    if (c == u';' && m_state == Selector) {
        // An at-rule without a block (@import, @charset).
        m_selector.clear();
        return;
    }
    keep(text, c);
}

// Text stops one character past MaxRuleChars, so rule() can tell an over-long selector or block
// and drop it rather than read a cut-off one.
inline void PageFormats::keep(QString& text, QChar c)
{
    if (text.size() <= MaxRuleChars) text += c;
}

// Stores the block's code and parent under each comma-separated selector's key. A later page rule
// overrides an earlier one.
void PageFormats::rule()
{
    if (m_selector.size() > MaxRuleChars || m_block.size() > MaxRuleChars) return;
    QString code, parent;
    const bool hasCode = declarations(m_block, &code, &parent);
    const bool own = !m_linked;
    for (QStringView selector : QStringView(m_selector).split(u',')) {
        const QByteArray key = keyOf(selector);
        // Once MaxRules keys are known, new ones are passed over, but known ones still take
        // updates.
        if (key.isEmpty() || (m_rules.size() >= MaxRules && !m_rules.contains(key))) continue;
        Rule& r = m_rules[key];
        if (hasCode && (own || !r.ownCode)) {
            r.code = code;
            r.hasCode = true;
            r.ownCode = own;
        }
        if (!parent.isEmpty() && (own || !r.ownParent)) {
            r.parent = parent.toUtf8();
            r.ownParent = own;
        }
    }
}

// "<!-- td.xl65" and ".xl65" give "xl65", and "td" and "th" give the element keys. "td .x",
// "a.b.c", "td.x:hover" and "td." give nothing, since only letters, digits, '-' and '_' may stand
// around the one dot.
QByteArray PageFormats::keyOf(QStringView selector)
{
    selector = selector.trimmed();
    // HTML comment marks at the front of a selector are stripped again and again until none is
    // left.
    for (bool more = true; more;) {
        more = false;
        for (QLatin1String mark : {QLatin1String("<!--"), QLatin1String("-->")}) {
            if (selector.startsWith(mark)) {
                selector = selector.sliced(mark.size()).trimmed();
                more = true;
            }
        }
    }
    if (selector.compare(QLatin1String("td"), Qt::CaseInsensitive) == 0) return elementKey(false);
    if (selector.compare(QLatin1String("th"), Qt::CaseInsensitive) == 0) return elementKey(true);
    const qsizetype dot = selector.indexOf(u'.');
    if (dot < 0 || dot + 1 == selector.size()) return {};
    for (qsizetype i = 0; i < selector.size(); ++i) {
        const QChar c = selector.at(i);
        const bool name = c.isLetterOrNumber() || c == u'-' || c == u'_';
        if (i == dot ? c != u'.' : !name) return {};
    }
    return selector.sliced(dot + 1).toUtf8();
}

bool PageFormats::isFormatProperty(QStringView name)
{
    for (const char* property : FormatProperties)
        if (name.compare(QLatin1String(property), Qt::CaseInsensitive) == 0) return true;
    return false;
}

// Declarations are split at each ';' outside quotes, with one more ';' assumed after the end so
// that a last declaration without one is read. The last format property wins.
bool PageFormats::declarations(QStringView block, QString* code, QString* parent)
{
    bool found = false;
    qsizetype start = 0;
    QChar quote;
    for (qsizetype i = 0; i <= block.size(); ++i) {
        const QChar c = i < block.size() ? block.at(i) : QChar(u';');
        // The character after a backslash is skipped, so "\;" neither ends a declaration nor "\""
        // opens a quote.
        if (c == u'\\') {
            ++i;
            continue;
        }
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
            continue;
        }
        if (c == u'"' || c == u'\'') {
            quote = c;
            continue;
        }
        if (c != u';') continue;
        const QStringView declaration = block.sliced(start, i - start);
        start = i + 1;
        const qsizetype colon = declaration.indexOf(u':');
        if (colon < 0) continue;
        const QStringView name = declaration.first(colon).trimmed();
        if (isFormatProperty(name)) {
            // A format's code has at most 255 characters.
            const QString format = value(declaration.sliced(colon + 1));
            // A longer value is passed over, and any earlier format stays.
            if (format.size() > 1024) continue;
            *code = namedFormatCode(format);
            found = true;
        } else if (name.compare(QLatin1String("mso-style-parent"), Qt::CaseInsensitive) == 0) {
            *parent = value(declaration.sliced(colon + 1));
        }
    }
    return found;
}

// For ` "0\.00" !important` the !important and the quotes are dropped and "\." is unescaped,
// giving "0.00".
QString PageFormats::value(QStringView text)
{
    text = text.trimmed();
    if (text.endsWith(QLatin1String("!important"), Qt::CaseInsensitive)) text = text.chopped(10).trimmed();
    if (text.size() >= 2 && (text.front() == u'"' || text.front() == u'\'') && text.back() == text.front())
        text = text.sliced(1, text.size() - 2);
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != u'\\' || i + 1 == text.size()) {
            out += text.at(i);
            continue;
        }
        ++i;
        char32_t hex = 0;
        int digits = 0;
        // Up to four hex digits give a code point, so "\0022" gives '"' and "\a" gives U+000A, not
        // 'a'. Any other escaped character stands for itself, and a trailing backslash is kept.
        for (int d; digits < 4 && i + digits < text.size() && (d = hexValue(text.at(i + digits))) >= 0; ++digits)
            hex = hex * 16 + char32_t(d);
        if (digits == 0) {
            out += text.at(i);
            continue;
        }
        i += digits - 1;
        out += hex == 0 ? QString(QChar(0xFFFD)) : QString::fromUcs4(&hex, 1);
    }
    return out;
}

int PageFormats::hexValue(QChar c)
{
    if (c >= u'0' && c <= u'9') return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f') return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c.unicode() - u'A' + 10;
    return -1;
}

// Only the first section, up to an unquoted ';', is scanned, and quoted or escaped characters are
// skipped. "@" gives no kind, while "0;@" and "\"@\"0" go to formatKind.
std::optional<ValueKind> valueKind(const QString& code)
{
    bool quoted = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (quoted) quoted = c != u'"';
        else if (c == u'"') quoted = true;
        else if (c == u'\\') ++i;
        else if (c == u';') break;
        else if (c == u'@') return std::nullopt;
    }
    return formatKind(0, code);
}

// The sheet is decoded with the given charset and returned as one string.
QString styleSheetText(QIODevice& sheet, const QString& path, QByteArrayView charset)
{
    TextFile file(sheet, path);
    file.decode(charset);
    QString text, block;
    while (file.next(block)) text += block;
    return text;
}

}
