#pragma once
// What the web page reader looks at in a page's bytes before the parser gets them: the
// encoding the page names, the runs and tags the parser may be given at once, Excel's
// conditional blocks, and whether the page's first table may hold tables.
#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>

namespace Workbook {

// The encoding a page names in its first bytes: a <meta charset>, the charset of a
// <meta http-equiv> content, or an XML declaration's encoding.
QByteArray declaredEncoding(const QByteArray& head);

// Whether the encoding a page names can be the page's own: the label was read from the page's
// bytes as ASCII, so an encoding in which that markup is not itself (UTF-32, EBCDIC, BOCU-1)
// cannot be, and would turn the page into other characters. A byte-order mark decides over
// the label; a label no decoder knows is passed over, as browsers do.
bool canBePagesEncoding(const QByteArray& head, const QByteArray& label);

// Whether the page's runs of text and tags stay within what the parser is given at once:
// a run without '<' at most TextLimit, without '>' at most TagLimit, a tag at most
// MaxAttributes attributes (counted as the names that follow blanks, values left out).
// It also tells where the tag still open at the end of what it took begins, and takes the
// slash out of a cell or row closed the XML way (<td/>), which browsers pass over.
class TagBounds {
public:
    // Takes bytes[from, end): the bytes before them were taken before (from the start of a tag
    // still open at their end on).
    bool take(QByteArray& bytes, qsizetype from);
    // The bytes at the end of all taken that a start tag still open takes, from its '<' on;
    // 0 outside a tag.
    qsizetype openTag() const { return m_inTag || m_afterLt ? m_taken - m_tagStart : 0; }

private:
    static bool plain(char c);
    // Takes the run [at, runEnd): text without '<', or a quoted value, each of whose '<' and
    // '>' counts.
    bool run(const char* at, const char* runEnd, bool quoted);
    // The tag from `lt` to the slash before its end: a td, th or tr stays open.
    static void openCell(char* lt, char* slash);

private:
    bool tag(char c);

    qsizetype m_sinceLt = 0;
    qsizetype m_sinceGt = 0;
    bool m_afterLt = false;
    bool m_inTag = false;
    bool m_afterBlank = false;
    bool m_afterEquals = false;   // a value may follow, quoted
    char m_quote = 0;
    int m_attributes = 0;
    qsizetype m_taken = 0;
    qsizetype m_tagStart = 0;  // of the last '<' outside a quoted value
    bool m_afterSlash = false; // in a tag, outside a value
};

// Excel's conditional blocks, <![if !vml]>…<![endif]>, markup to Excel that a browser shows
// as text: the markers are taken out of the page and, where Excel does not show what lies
// between them, that too: under a condition negated (Excel has what !vml and
// !supportAnnotations name: the picture's stand-in, a comment's mark) and under
// supportMisalignedColumns (the hidden row that gives the columns their widths). Comments
// pass as they are (Excel's <!--[if gte mso 9]>…<![endif]--> holds its workbook's settings).
class ConditionalBlocks {
public:
    // Appends to `out` what the parser is to see of `bytes`; what may begin a marker or end a
    // comment at their end waits for the next bytes, or for `last`.
    void take(QByteArrayView bytes, QByteArray& out, bool last);

private:
    // A marker is no longer; a longer "<![if" is text.
    static constexpr qsizetype MaxMarker = 256;

    // Whether `text` begins with `what`, or is the start of it.
    static bool mayBegin(QByteArrayView text, QByteArrayView what);
    static bool opensBlock(QByteArrayView text);
    // Whether the bytes from a '<' to the end of those there are may yet turn out a marker or
    // a comment's start.
    static bool undecided(QByteArrayView rest);
    // The length of the marker `text` begins with, taken in; 0 when it begins with none.
    qsizetype marker(QByteArrayView text);
    QByteArray m_held;
    bool m_inComment = false;
    int m_depth = 0;           // blocks open
    int m_skipFrom = 0;        // the block whose inside is not shown; 0 when shown
};

// Whether the first table of a page may hold another table: a second "<table" before the
// first one's end, by the bytes (NULs passed over, so UTF-16 and UTF-32 too), outside comments.
// Excel's one-cell table right after a <span style='mso-ignore:vglayout2'> (a cell under a
// picture) is the cell's text, and no table in it.
// Markup in a script may make it say so wrongly; then the rows are only held longer.
bool mayNestTables(QIODevice& f);

}
