#pragma once
#include <QStringList>
#include <QTableView>

class ListGridModel;

// The one list grid of the program: a QTableView over a model of plain strings, addressed
// like the old grids by absolute row numbers in which the first fixedRows() rows are the
// header (shown in the horizontal header, which draws one or more header rows with spans).
// Sizes are given in twips (15 to the pixel).
class ListGrid : public QTableView {
    Q_OBJECT
public:
    explicit ListGrid(QWidget* parent = nullptr);
    ~ListGrid() override;

    // Row count including the fixed (header) rows; column count.
    int rows() const;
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
    // No rows, no columns, no spans or cell marks.
    void clear();

    // Batched filling: between begin and end the view is not told of each row.
    void beginUpdate();
    void endUpdate();

    int colWidth(int col) const;          // twips
    void setColWidth(int col, int twips);
    void setRowHeightTwips(int twips);    // every row, header rows included
    void setColHidden(int col, bool hidden);
    bool isColHidden(int col) const;
    void setColAlignment(int col, Qt::Alignment a);

    // Current row (absolute, so the first data row is fixedRows()); -1 when none.
    int row() const;
    void setRow(int row);
    int col() const;

    // Spans: in header rows they merge header cells; in data rows they span the cells.
    void setCellSpan(int row, int col, int rowSpan, int colSpan);
    void setCellAlignment(int row, int col, Qt::Alignment a);
    // Struck-through text.
    void setCellStrikeOut(int row, int col, bool on);
    bool cellStrikeOut(int row, int col) const;
    // Check-box cells.
    void setCellCheckable(int row, int col, bool on);
    void setCellChecked(int row, int col, bool checked);
    bool isCellChecked(int row, int col) const;

    // Tab-separated text of the rows, one line per row (header rows only when asked).
    QString toTabText(bool includeFixedRows) const;
    // Saves that text as UTF-16LE with a byte-order mark, which Excel and LibreOffice both
    // open as Unicode text. False when the file cannot be written.
    bool saveTabText(const QString& fileName, bool includeFixedRows) const;

signals:
    // A double click on a data cell.
    void rowDoubleClicked(int row);
    void currentRowChanged(int row);

private:
    ListGridModel* m_model;
};
