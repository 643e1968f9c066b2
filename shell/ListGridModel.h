#pragma once
#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

// Storage of a ListGrid. Rows are kept in absolute numbering: the first fixed rows are the
// header rows and are not rows of the model (the grid's header draws them); data row r is
// model row r - fixed.
//
// A row keeps its cells as one string with the end of every cell noted, because that is
// what the loaders hand over (a tab-joined line): appending a row stores the line as it
// is, which keeps filling fast and a row small, whatever the number of columns.
class ListGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct CellMark {
        Qt::Alignment align;   // 0: the column's alignment
        bool strikeOut = false;
        bool checkable = false;
        bool checked = false;
        bool isEmpty() const { return !align && !strikeOut && !checkable; }
    };

    explicit ListGridModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

    int totalRows() const { return int(m_rows.size()); }
    void setTotalRows(int n);
    int fixedRows() const { return qMin(m_fixed, totalRows()); }
    void setFixedRows(int n);
    int cols() const { return m_cols; }
    void setCols(int n);

    QString cell(int row, int col) const;
    void setCell(int row, int col, const QString& text);
    void appendLine(const QString& tabSeparated);
    void appendCells(const QStringList& cells);
    void removeAbsRow(int row);
    void clearAll();

    // While a batch is open the views are not told of single changes; closing the last
    // batch resets them once.
    void beginBatch();
    void endBatch();
    bool inBatch() const { return m_batch > 0; }

    CellMark mark(int row, int col) const;
    void setMark(int row, int col, const CellMark& m);
    Qt::Alignment colAlignment(int col) const { return m_colAlign.value(col); }
    void setColAlignment(int col, Qt::Alignment a);
    // Alignment a cell is drawn with: its own, else its column's, else left.
    Qt::Alignment effectiveAlignment(int row, int col) const;

    // Merged ranges in absolute rows (x = first column, y = first row). A range lies wholly
    // among the header rows or wholly among the data rows.
    const QList<QRect>& spans() const { return m_spans; }
    void setSpan(int row, int col, int rowSpan, int colSpan);
    QRect spanAt(int row, int col) const;

    QString tabText(bool includeFixedRows) const;

signals:
    // Header cells or header spans changed; the header repaints.
    void headerCellsChanged();
    // The merged ranges changed other than by a data change of the views' own making.
    void spansChanged();

private:
    struct Row {
        QString text;          // the cells, separated by one character each
        QList<int> stops;      // stops[i]: one past the last character of cell i
        QHash<int, CellMark> marks;
        int cellCount() const { return int(stops.size()); }
        // First character of cell col (< cellCount()).
        int start(int col) const { return col == 0 ? 0 : stops.at(col - 1) + 1; }
        QString cell(int col) const;
    };
    static Row rowFromLine(const QString& line, int cols);
    static Row rowFromCells(const QStringList& cells, int cols);
    bool isValidCell(int row, int col) const;
    void cellChanged(int row, int col, const QList<int>& roles = {});
    void clipSpans();
    void appendRow(Row&& r);
    // Runs a change that the views learn of as a reset (or at the end of the batch).
    template <typename Change>
    void resetWith(Change change);

    QList<Row> m_rows;
    int m_fixed = 1;
    int m_cols = 0;
    int m_batch = 0;
    QHash<int, Qt::Alignment> m_colAlign;
    QList<QRect> m_spans;
};
