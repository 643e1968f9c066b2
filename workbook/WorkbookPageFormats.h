#pragma once
// The number formats a web page's style sheets give its cells, read by a small CSS reader of
// its own, and the kind of value each format gives.
#include "Workbook.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringView>
#include <optional>

namespace Workbook {

// The number formats a page's style sheets give its cells, as Excel writes them for the cells
// whose value it gives beside their shown text: `.xl66 {mso-style-parent:style0;
// mso-number-format:"0\.0%";}`, by class, a class without one taking its parent style's. Read
// as the style sheets' text comes, holding one rule at a time.
class PageFormats {
public:
    // What the page's style sheets tell of a class.
    enum Lookup { Undefined, NoFormat, Format };

    void take(QStringView css);
    // A style sheet the page links to, whole: what its rules declare counts where the page's
    // own rules declare nothing, wherever the link stands.
    void takeLinked(QStringView css);
    // A style sheet ended: a rule left open is no rule.
    void endSheet() { nextRule(); }
    // The format of class `name` (or of the cells' element, by elementKey), from its parent
    // styles when it has none of its own.
    Lookup format(QByteArrayView name, QString* code) const;
    static QByteArray elementKey(bool th) { return th ? QByteArrayLiteral("<th") : QByteArrayLiteral("<td"); }
    // Whether an element's style attribute names a number format at all: most name none.
    static bool mayDeclareFormat(const char* style);
    // The format an element's own style attribute gives; false when none.
    static bool declaredFormat(QStringView declarations, QString* code);

private:
    // A rule's text beyond this is no spreadsheet's; the rule is passed over.
    static constexpr qsizetype MaxRuleChars = 64 * 1024;
    // Classes kept; a page defining more keeps its later ones undefined.
    static constexpr qsizetype MaxRules = 1 << 16;

    struct Rule {
        QString code;
        bool hasCode = false;
        QByteArray parent;
        bool ownCode = false;      // declared by the page's own style sheets
        bool ownParent = false;
    };
    enum State { Selector, Block, Skip };

    void nextRule();

    void step(QChar c);
    void keep(QString& text, QChar c);

    void rule();
    // A class selector (.xl66, td.xl66) as the class's name; td or th alone as elementKey;
    // empty for any other. The HTML comment marks around a style sheet are no part of it.
    static QByteArray keyOf(QStringView selector);
    static bool isFormatProperty(QStringView name);
    // The number format and parent style among a block's declarations; false when it gives no format.
    static bool declarations(QStringView block, QString* code, QString* parent);
    // A declaration's value without its quotes and escapes. Excel escapes a character by four
    // hex digits (\0022 a quote, \00A5 ¥) or by a backslash before it (\#, \/, \\); it writes
    // a digit right after four hex digits ("\00220" is a quote and a 0).
    static QString value(QStringView text);
    static int hexValue(QChar c);

    QHash<QByteArray, Rule> m_rules;
    State m_state = Selector;
    int m_depth = 0;
    QString m_selector;
    QString m_block;
    QChar m_quote;
    bool m_escape = false;
    bool m_comment = false;
    bool m_lastStar = false;
    bool m_linked = false;     // reading a linked style sheet
};

// The kind of value a number format gives a cell's x:num; none for a text format (@ in its
// first section), under which Excel shows the digits the page holds, as web systems mean
// them to keep an account number or a leading zero.
std::optional<ValueKind> valueKind(const QString& code);

}
