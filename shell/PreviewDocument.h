#pragma once
#include <QFont>
#include <QHash>
#include <QList>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

class ListGrid;
class QPainter;
class QPrinter;

// The printed report: the titles on top of every page, a copy of the grid as a table whose
// header rows repeat on every page, a closing line after the table, and the page number at
// the foot of every page. It is taken from the grid once per build, so the pages and the
// HTML show the grid as it was then.
// Paper has no tooltip, so every cell prints whole: a column is as wide as its longest text
// (up to a third of the page; longer texts wrap to further lines of their row), whatever
// the screen's width. A table wider than the paper shrinks as a whole (text, widths and row
// heights) to the paper's width, but not below 8-point body type: what is still too wide
// then continues its columns on further pages: all rows in the first band of columns, then
// all rows again in the next, and every band repeats the row's identifying columns at its left.
class PreviewDocument {
public:
    // Copies the grid (null: no table). Hidden and zero-width columns are left out.
    void build(const ListGrid* grid, const QString& title1, const QString& title2, const QString& footer);

    // Draws every page on the printer, one after the other; false when it cannot be opened
    // or progress, when given, which hears of every page drawn (done, of), answers false:
    // the pages not drawn yet are left out.
    bool print(QPrinter* printer, const std::function<bool(int, int)>& progress = {}) const;
    // The document as an HTML page.
    QString toHtml(const QString& docName) const;

    // Rows on one page, as the layout for a paint area of the given device breaks them.
    struct Page {
        int first = 0;       // first data row (absolute grid row)
        int end = 0;         // one past the last; first == end: no table on this page
        bool footer = false; // the closing line ends this page
        bool table = true;   // false on a page that only carries the closing line
        int band = 0;        // the band of columns this page shows
    };
    QList<Page> paginate(const QPrinter* printer) const;

    int headRows() const { return m_headRows; }
    int rows() const { return int(m_cells.size()); }
    // How much the table is shrunk on this paper (1: not at all), and its bands of columns.
    double tableScale(const QPrinter* printer) const;
    int bandCount(const QPrinter* printer) const;
    // Shown columns a band may repeat at its left: up to the grid's name column, else its
    // 序号 column, else its first. The name repeats on every band, the columns before it
    // where they cost no band of pages.
    int identifyingColumns() const { return m_idCols; }

    // The smallest size text is shrunk to, in points.
    static constexpr double LegiblePoints = 8;
    // The page number at the foot of a page.
    static QString pageNumber(int page, int of);

    // The fonts of the report.
    static QFont titleFont();    // 黑体 14 pt bold
    static QFont subtitleFont(); // 宋体 11 pt
    static QFont footerFont();   // 宋体 9 pt

private:
    struct Cell {
        int row, col;        // the cell whose text and marks the merged range shows
        int firstShown;      // index into m_cols of the range's first shown column
        int shownCount;      // shown columns it covers
        int top, rowCount;   // rows it covers within the band drawn
    };
    // Every cell to draw for the rows [first, end) and the shown columns [k0, k1): merged
    // ranges once, cut at the band.
    void forEachCell(int first, int end, int k0, int k1, const std::function<void(const Cell&)>& fn) const;
    QRect spanOf(int row, int col) const;

    struct Metrics;
    Metrics metrics(const QPrinter* printer) const;
    // Columns' widths, their bands and every band's rows' heights on paper of the given
    // resolution and paint area, before any shrinking; kept for the next call with the same paper.
    struct Sizes {
        double dpi = -1, width = -1, height = -1;
        double scale = 1;              // the table's shrink factor
        QList<double> cols;
        QList<int> bandStart;          // first shown column of every band, and the end
        int idFirst = 0, idEnd = 0;    // shown columns every band after the first repeats
        QList<QList<double>> rowY;     // of every band: top edges of the rows, and the bottom of the last
        QSet<qint64> wrapped;          // keys of the cells whose text wraps
        double baseline = 0;           // a line's baseline below its row's middle
        double checkBox = 0;           // a check box's side
    };
    const Sizes& sizes(const QPrinter* printer, const Metrics& m) const;
    QList<Page> paginate(const Metrics& m) const;
    void paintPage(QPainter& p, const Metrics& m, const Page& page, int number, int of) const;

    QString m_title1, m_title2, m_footer;
    QList<int> m_cols;                 // shown grid columns
    int m_idCols = 0;
    // A cell's room on each side of its text, in points before any shrinking.
    static constexpr double PadPoints = 1.5;
    int m_headRows = 0;
    QFont m_bodyFont;
    QFont m_paperBody, m_paperTitle, m_paperSubtitle, m_paperFooter;  // as drawn on paper
    QList<QStringList> m_cells;        // every row, every grid column
    QHash<qint64, QRect> m_spans;      // cell key -> merged range (only merged cells)
    QHash<qint64, int> m_marks;        // cell key -> mark bits (only marked cells)
    QHash<qint64, int> m_align;        // cell key -> alignment (only where not left)
    mutable Sizes m_sizes;
};
