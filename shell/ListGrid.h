#pragma once
#include "Twips.h"
#include <QFontMetrics>
#include <QHash>
#include <QList>
#include <QRect>
#include <QSet>
#include <QStringList>
#include <QTableView>

class ListGridModel;
class ListGridHeader;

// The longest amount a money column is made to hold whole (setColFitText).
inline constexpr char GridAmountSample[] = "12345678.50";

// The one list grid of the program: a QTableView over a model of plain strings, addressed
// like the old grids by absolute row numbers in which the first fixedRows() rows are the
// header (shown in the horizontal header, which draws one or more header rows with spans).
// Sizes are given in twips and mapped through the grid's font (TwipsScale); a column is
// never narrower than its header text or the sample it is told to hold.
class ListGrid : public QTableView {
    Q_OBJECT
public:
    explicit ListGrid(QWidget* parent = nullptr);
    ~ListGrid() override;

    // Row count including the fixed (header) rows; column count.
    int rows() const;
    // Fewer rows (but not 0) than header rows lowers fixedRows() to match, as the old grid did.
    void setRows(int n);
    int cols() const;
    void setCols(int n);
    int fixedRows() const;
    void setFixedRows(int n);
    // Rows that are not header rows.
    int dataRows() const { return rows() - fixedRows(); }

    QString textMatrix(int row, int col) const;
    void setTextMatrix(int row, int col, const QString& text);
    // Appends one row from cells joined by tab characters (the loaders' form), or from a list.
    void addItem(const QString& tabSeparatedLine);
    void addRow(const QStringList& cells);
    void removeRow(int row);
    // No rows, no columns, no spans or cell marks; the next rows get one header row again.
    void clear();

    // Batched filling: between begin and end the view is not told of each row.
    void beginUpdate();
    void endUpdate();

    // Widths the user drags are kept for the rest of the session under this key (one per
    // list), so a reload or another page of the same list keeps them. Without a key the
    // grid's window and own object names serve; an unnamed grid keeps them until clear().
    void setWidthKey(const QString& key);

    int colWidth(int col) const;          // twips
    void setColWidth(int col, int twips);
    // The column also holds this text whole (the widest value of its kind) at its set width.
    void setColFitText(int col, const QString& sample);
    // The column also holds the widest text of its data rows as they are now: called once a
    // page is filled, for a column whose values are read whole (a code to find a row by).
    void fitColToCells(int col);
    // Width in pixels as shown (0 for a hidden column).
    int colPixels(int col) const;
    // Room for text that a cell takes for its margins, in pixels.
    int cellMarginPixels() const;
    void setRowHeightTwips(int twips);    // every row, header rows included
    int rowHeightTwips() const { return m_rowTwips; }
    void setColHidden(int col, bool hidden);
    bool isColHidden(int col) const;
    void setColAlignment(int col, Qt::Alignment a);
    Qt::Alignment colAlignment(int col) const;
    // The column that names a row (合同名称, 客户名称); -1 when the list has none. Paper
    // repeats the columns up to it on pages that continue the columns.
    void setNameCol(int col) { m_nameCol = col; }
    int nameCol() const { return m_nameCol; }

    // Current row (absolute, so the first data row is fixedRows()); -1 when none.
    int row() const;
    void setRow(int row);
    int col() const;

    // Spans: in header rows they merge header cells; in data rows they span the cells.
    void setCellSpan(int row, int col, int rowSpan, int colSpan);
    // The merged range that holds the cell (x = first column, y = first row, width and
    // height in cells); a 1 by 1 range for a cell that is not merged.
    QRect cellSpan(int row, int col) const;
    void setCellAlignment(int row, int col, Qt::Alignment a);
    // How the cell's text is aligned when drawn (its own, else its column's, else left).
    Qt::Alignment cellAlignment(int row, int col) const;
    // Struck-through text.
    void setCellStrikeOut(int row, int col, bool on);
    bool cellStrikeOut(int row, int col) const;
    // Check-box cells.
    void setCellCheckable(int row, int col, bool on);
    bool isCellCheckable(int row, int col) const;
    void setCellChecked(int row, int col, bool checked);
    bool isCellChecked(int row, int col) const;

    // Tab-separated text of the rows (header rows only when asked): rows joined by CR LF,
    // cells by tabs, every column, hidden ones too. A tab or line break inside a cell is
    // written as a blank, so that the text keeps one line per row and one field per cell.
    QString toTabText(bool includeFixedRows) const;
    // Saves that text, with a closing CR LF, as UTF-16LE with a byte-order mark, which Excel
    // and LibreOffice both open as Unicode text. False when the file cannot be written.
    bool saveTabText(const QString& fileName, bool includeFixedRows) const;

signals:
    // A double click on a data cell.
    void rowDoubleClicked(int row);
    void currentRowChanged(int row);

protected:
    void focusInEvent(QFocusEvent* e) override;
    bool viewportEvent(QEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void applyColumns();
    void syncSpans();
    void columnResized(int col, int newSize);
    // The user's widths of this grid's list (twips) by column and header text.
    QHash<QString, int>& userWidths();
    const QHash<QString, int>& userWidths() const { return const_cast<ListGrid*>(this)->userWidths(); }
    QString userWidthId(int col) const;
    // The width the user gave the column, or -1.
    int userWidth(int col) const;
    // What every column's pixels are worked out from, for the grid's font as it is now.
    struct ColumnMetrics {
        TwipsScale scale;
        int margin;
        QFontMetrics fm;
    };
    ColumnMetrics columnMetrics() const;
    // Pixels of a column at its set width, with its header and sample held whole.
    int columnPixels(int col, const ColumnMetrics& m) const;
    void applyRowHeight();

    ListGridModel* m_model;
    ListGridHeader* m_header;
    QList<int> m_colTwips;   // per column; -1 for the default width
    QSet<int> m_hiddenCols;
    QList<QString> m_fitText;  // per column; empty: none
    QString m_widthKey;
    QHash<QString, int> m_ownUserWidths;   // an unnamed grid's, until clear()
    int m_rowTwips = 280;
    int m_nameCol = -1;
    int m_pendingRow = -2;   // setRow during beginUpdate, applied by endUpdate
    bool m_applyingColumns = false;
    bool m_quietCurrent = false;
};
