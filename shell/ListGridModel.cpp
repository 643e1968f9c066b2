/*
 * Keeps the grid's rows in absolute numbering, header rows first. Each row is one tab-joined
 * string plus the end offset of every cell, with per-cell marks (alignment, strike-out, check box)
 * alongside; per-column alignments and a list of merged ranges complete the state. Model row r is
 * absolute row r + m_fixed, so views see only data rows, while the header reads header rows
 * through cell() and spanAt(). Changes are reported in the narrowest form that fits: row or column
 * insert/remove notices, dataChanged, or a reset when the header boundary moves, plus
 * headerCellsChanged and spansChanged for what views cannot learn otherwise. While a batch is open
 * nothing is reported, and the outermost endBatch resets once.
 */
#include "ListGridModel.h"

#include <QFont>

ListGridModel::ListGridModel(QObject* parent) : QAbstractTableModel(parent) {}

QString ListGridModel::Row::cell(int col) const {
    // A row with fewer stops than columns, such as one added empty by setTotalRows, reads its
    // missing cells as empty.
    if (col < 0 || col >= stops.size())
        return {};
    const int from = start(col);
    return text.mid(from, stops.at(col) - from);
}

// The stops are tab positions. "a\tbc\td" with 3 columns gives stops 1, 4 and then the length 6
// for the last cell. With 2 columns, the second tab fills the stops and the text is cut to
// "a\tbc". A line with fewer fields than columns keeps fewer stops.
ListGridModel::Row ListGridModel::rowFromLine(const QString& line, int cols) {
    Row r;
    if (cols <= 0)
        return r;
    r.text = line;  // shared, not copied
    r.stops.reserve(cols);
    const QChar* p = line.constData();
    const int n = int(line.size());
    for (int i = 0; i < n; ++i) {
        if (p[i] == u'\t') {
            r.stops.append(i);
            if (r.stops.size() == cols)
                break;
        }
    }
    if (r.stops.size() < cols)
        r.stops.append(n);
    else
        r.text.truncate(r.stops.last());  // more fields than columns: the rest is dropped
    return r;
}

// Cells past cols are dropped. For example, {"ab", "", "c"} gives "ab\t\tc" with stops 2, 3 and 5.
ListGridModel::Row ListGridModel::rowFromCells(const QStringList& cells, int cols) {
    Row r;
    const int n = qMin(int(cells.size()), cols);
    r.stops.reserve(n);
    // One allocation for the row's text: appending to a growing string copies it again
    // and again, which a list of 200,000 rows feels.
    qsizetype length = n;
    // Starting at n covers the n - 1 tabs between the cells.
    for (int i = 0; i < n; ++i) length += cells.at(i).size();
    r.text.reserve(length);
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            r.text += u'\t';
        r.text += cells.at(i);
        r.stops.append(int(r.text.size()));
    }
    return r;
}

int ListGridModel::rowCount(const QModelIndex& parent) const {
    // qMax keeps the count at 0 while the model holds fewer rows than m_fixed.
    return parent.isValid() ? 0 : qMax(0, totalRows() - m_fixed);
}

int ListGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_cols;
}

QVariant ListGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    const Row& r = m_rows.at(index.row() + m_fixed);
    const int col = index.column();
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return r.cell(col);
    if (role == Qt::TextAlignmentRole) {
        const Qt::Alignment own = r.marks.isEmpty() ? Qt::Alignment() : r.marks.value(col).align;
        const Qt::Alignment a = own ? own : m_colAlign.value(col);
        if (!a)
            return {};
        // An alignment with no vertical part is centred vertically, so AlignRight is returned as
        // AlignRight | AlignVCenter. With no own or column alignment, nothing is returned and the
        // view's default applies.
        return int(a & Qt::AlignVertical_Mask ? a : a | Qt::AlignVCenter);
    }
    if (r.marks.isEmpty())
        return {};
    const auto it = r.marks.constFind(col);
    if (it == r.marks.cend())
        return {};
    if (role == Qt::CheckStateRole && it->checkable)
        return it->checked ? Qt::Checked : Qt::Unchecked;
    if (role == Qt::FontRole && it->strikeOut) {
        // Only strike-out is set, so the view's own font supplies everything else.
        QFont f;
        f.setStrikeOut(true);
        return f;
    }
    return {};
}

bool ListGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Only check states are taken from the view, and only for checkable cells; cell text is not
    // editable through it. setMark then reports the change as dataChanged.
    if (!index.isValid() || role != Qt::CheckStateRole)
        return false;
    const int row = index.row() + m_fixed;
    CellMark m = mark(row, index.column());
    if (!m.checkable)
        return false;
    m.checked = value.toInt() == Qt::Checked;
    setMark(row, index.column(), m);
    return true;
}

Qt::ItemFlags ListGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    const Row& r = m_rows.at(index.row() + m_fixed);
    // Only checkable cells let the user toggle a check box.
    if (!r.marks.isEmpty() && r.marks.value(index.column()).checkable)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant ListGridModel::headerData(int section, Qt::Orientation o, int role) const {
    // The lowest header row names the column most closely; the header draws all of them.
    if (o != Qt::Horizontal || role != Qt::DisplayRole || fixedRows() == 0)
        return {};
    return cell(fixedRows() - 1, section);
}

bool ListGridModel::isValidCell(int row, int col) const {
    return row >= 0 && row < totalRows() && col >= 0 && col < m_cols;
}

void ListGridModel::cellChanged(int row, int col, const QList<int>& roles) {
    // Nothing is reported inside a batch, because endBatch resets the views. Header rows are not
    // model rows, so a change to one only repaints the header.
    if (inBatch())
        return;
    if (row < m_fixed) {
        emit headerCellsChanged();
        return;
    }
    const QModelIndex i = index(row - m_fixed, col);
    emit dataChanged(i, i, roles);
}

QString ListGridModel::cell(int row, int col) const {
    if (!isValidCell(row, col))
        return {};
    return m_rows.at(row).cell(col);
}

void ListGridModel::setCell(int row, int col, const QString& text) {
    if (!isValidCell(row, col))
        return;
    Row& r = m_rows[row];
    if (col < r.cellCount()) {
        // Replace in place and move the ends of the cells after it.
        const int start = r.start(col);
        const int oldLen = r.stops.at(col) - start;
        const int delta = int(text.size()) - oldLen;
        r.text.replace(start, oldLen, text);
        for (int c = col; c < r.cellCount(); ++c)
            r.stops[c] += delta;
    } else {
        // A row short of col first gets empty cells up to it. Setting cell 2 of an empty row to
        // "q" gives "\t\tq" with stops 0, 1 and 3.
        for (int c = r.cellCount(); c <= col; ++c) {
            if (c > 0)
                r.text += u'\t';
            if (c == col)
                r.text += text;
            r.stops.append(int(r.text.size()));
        }
    }
    cellChanged(row, col, {Qt::DisplayRole, Qt::EditRole});
}

void ListGridModel::appendRow(Row&& r) {
    const int abs = totalRows();
    // A data row appended outside a batch becomes model row abs - m_fixed. A row that lands among
    // the header rows only repaints the header.
    if (abs >= m_fixed && !inBatch()) {
        beginInsertRows({}, abs - m_fixed, abs - m_fixed);
        m_rows.append(std::move(r));
        endInsertRows();
        return;
    }
    m_rows.append(std::move(r));
    if (abs < m_fixed && !inBatch())
        emit headerCellsChanged();
}

void ListGridModel::appendLine(const QString& tabSeparated) {
    appendRow(rowFromLine(tabSeparated, m_cols));
}

void ListGridModel::appendCells(const QStringList& cells) {
    appendRow(rowFromCells(cells, m_cols));
}

void ListGridModel::removeAbsRow(int row) {
    if (row < m_fixed || row >= totalRows())
        return;  // header rows are not removed one by one
    const bool notify = !inBatch();
    if (notify)
        beginRemoveRows({}, row - m_fixed, row - m_fixed);
    m_rows.removeAt(row);
    // Ranges below the removed row move up one row, and a range covering it loses one row of
    // height. For example, rows 3 to 5 with row 4 removed become rows 3 to 4. A range reduced to a
    // single cell or to nothing is dropped.
    for (int i = int(m_spans.size()) - 1; i >= 0; --i) {
        QRect& s = m_spans[i];
        if (s.top() > row)
            s.translate(0, -1);
        else if (s.bottom() >= row)
            s.setHeight(s.height() - 1);
        if (s.isEmpty() || (s.width() == 1 && s.height() == 1))
            m_spans.removeAt(i);
    }
    if (notify) {
        endRemoveRows();
        emit spansChanged();
    }
}

template <typename Change>
void ListGridModel::resetWith(Change change) {
    // Inside a batch the change runs silently, since endBatch resets anyway.
    const bool notify = !inBatch();
    if (notify)
        beginResetModel();
    change();
    if (notify) {
        endResetModel();
        emit headerCellsChanged();
        emit spansChanged();
    }
}

void ListGridModel::clearAll() {
    resetWith([this] {
        m_rows.clear();
        m_cols = 0;
        m_fixed = 1;
        m_colAlign.clear();
        m_spans.clear();
    });
}

void ListGridModel::setTotalRows(int n) {
    n = qMax(0, n);
    const int old = totalRows();
    if (n == old)
        return;
    // Asking for 0 rows does not take this path, so m_fixed is kept and rows added later are
    // header rows again.
    if (n >= 1 && n < m_fixed) {
        // Fewer rows than header rows: the header shrinks with them, as in the old grid.
        resetWith([this, n] {
            m_fixed = n;
            m_rows.resize(n);
            clipSpans();
        });
        return;
    }
    const bool notify = !inBatch();
    // Notices cover data rows only. With m_fixed 2, going from 3 to 6 rows gives dataBefore 1 and
    // dataAfter 4, so model rows 1 to 3 are inserted. New rows are empty Rows.
    const int dataBefore = qMax(0, old - m_fixed), dataAfter = qMax(0, n - m_fixed);
    if (n > old) {
        if (notify && dataAfter > dataBefore)
            beginInsertRows({}, dataBefore, dataAfter - 1);
        m_rows.resize(n);
        if (notify && dataAfter > dataBefore)
            endInsertRows();
    } else {
        if (notify && dataAfter < dataBefore)
            beginRemoveRows({}, dataAfter, dataBefore - 1);
        m_rows.resize(n);
        clipSpans();
        if (notify && dataAfter < dataBefore)
            endRemoveRows();
        if (notify)
            emit spansChanged();
    }
    // The header repaints when header rows appeared or vanished, that is, when either count was
    // below m_fixed.
    if (notify && qMin(old, n) < m_fixed)
        emit headerCellsChanged();
}

void ListGridModel::setFixedRows(int n) {
    n = qMax(0, n);
    if (n == m_fixed)
        return;
    // Moving the header boundary changes which rows the views see, so it is reported as a reset.
    // clipSpans then cuts ranges that now cross the boundary.
    resetWith([this, n] {
        m_fixed = n;
        clipSpans();
    });
}

void ListGridModel::setCols(int n) {
    n = qMax(0, n);
    if (n == m_cols)
        return;
    const bool notify = !inBatch();
    // A new column reads empty in every row, because rows keep their old stops.
    if (n > m_cols) {
        if (notify)
            beginInsertColumns({}, m_cols, n - 1);
        m_cols = n;
        if (notify) {
            endInsertColumns();
            emit headerCellsChanged();
        }
        return;
    }
    if (notify)
        beginRemoveColumns({}, n, m_cols - 1);
    m_cols = n;
    // For example, cutting "a\tbc\td" to 1 column leaves stop 1 and text "a". Marks and alignments
    // of the removed columns go too.
    for (Row& r : m_rows) {
        if (r.cellCount() > n) {
            r.stops.resize(n);
            r.text.truncate(n == 0 ? 0 : r.stops.last());
        }
        for (auto it = r.marks.begin(); it != r.marks.end();)
            it = it.key() >= n ? r.marks.erase(it) : std::next(it);
    }
    for (auto it = m_colAlign.begin(); it != m_colAlign.end();)
        it = it.key() >= n ? m_colAlign.erase(it) : std::next(it);
    clipSpans();
    if (notify) {
        endRemoveColumns();
        emit headerCellsChanged();
        emit spansChanged();
    }
}

void ListGridModel::beginBatch() {
    // Batches nest. Only the outermost begin starts the reset, and only the outermost end finishes
    // it; an endBatch with no open batch is ignored.
    if (m_batch++ == 0)
        beginResetModel();
}

void ListGridModel::endBatch() {
    if (m_batch == 0 || --m_batch > 0)
        return;
    endResetModel();
    emit headerCellsChanged();
    emit spansChanged();
}

ListGridModel::CellMark ListGridModel::mark(int row, int col) const {
    if (!isValidCell(row, col))
        return {};
    return m_rows.at(row).marks.value(col);
}

void ListGridModel::setMark(int row, int col, const CellMark& m) {
    if (!isValidCell(row, col))
        return;
    auto& marks = m_rows[row].marks;
    // An empty mark removes the entry, so rows with no marks keep an empty hash.
    if (m.isEmpty())
        marks.remove(col);
    else
        marks.insert(col, m);
    cellChanged(row, col);
}

void ListGridModel::setColAlignment(int col, Qt::Alignment a) {
    if (col < 0 || col >= m_cols)
        return;
    if (a)
        m_colAlign.insert(col, a);
    else
        m_colAlign.remove(col);
    // Header cells are not told, because effectiveAlignment never gives header rows the column's
    // alignment.
    if (!inBatch() && rowCount() > 0)
        emit dataChanged(index(0, col), index(rowCount() - 1, col), {Qt::TextAlignmentRole});
}

Qt::Alignment ListGridModel::effectiveAlignment(int row, int col) const {
    Qt::Alignment a = mark(row, col).align;
    // For example, a data cell with no own alignment in a column set to AlignRight is drawn
    // AlignRight | AlignVCenter.
    if (!a && row >= m_fixed)
        a = m_colAlign.value(col);
    if (!(a & Qt::AlignHorizontal_Mask))
        a |= Qt::AlignLeft;
    if (!(a & Qt::AlignVertical_Mask))
        a |= Qt::AlignVCenter;
    return a;
}

void ListGridModel::setSpan(int row, int col, int rowSpan, int colSpan) {
    if (row < 0 || col < 0)
        return;
    rowSpan = qMax(1, rowSpan);
    colSpan = qMax(1, colSpan);
    // A header range stays among the header rows.
    if (row < m_fixed)
        rowSpan = qMin(rowSpan, m_fixed - row);
    const QRect range(col, row, colSpan, rowSpan);
    // Every range that overlaps the new one is removed first, so ranges never overlap. A 1 by 1
    // request therefore just clears merges at that cell.
    for (int i = int(m_spans.size()) - 1; i >= 0; --i)
        if (m_spans.at(i).intersects(range))
            m_spans.removeAt(i);
    if (rowSpan > 1 || colSpan > 1)
        m_spans.append(range);
    if (!inBatch()) {
        if (row < m_fixed)
            emit headerCellsChanged();
        emit spansChanged();
    }
}

QRect ListGridModel::spanAt(int row, int col) const {
    // QRect::contains takes the column first and the row second.
    for (const QRect& s : m_spans)
        if (s.contains(col, row))
            return s;
    return QRect(col, row, 1, 1);
}

void ListGridModel::clipSpans() {
    const int rows = totalRows();
    for (int i = int(m_spans.size()) - 1; i >= 0; --i) {
        QRect& s = m_spans[i];
        // For example, if m_fixed drops to 1, a header range over rows 0 to 1 keeps only row 0,
        // and it is dropped if it was one column wide. A range wholly past the last row ends with
        // a negative height and is dropped as empty.
        if (s.top() < m_fixed && s.bottom() >= m_fixed)
            s.setBottom(m_fixed - 1);
        if (s.right() >= m_cols)
            s.setRight(m_cols - 1);
        if (s.bottom() >= rows)
            s.setBottom(rows - 1);
        if (s.isEmpty() || (s.width() == 1 && s.height() == 1))
            m_spans.removeAt(i);
    }
}

QString ListGridModel::tabText(bool includeFixedRows) const {
    // qMin skips only the header rows that exist when the model holds fewer rows than m_fixed.
    const int from = includeFixedRows ? 0 : qMin(m_fixed, totalRows());
    qsizetype size = 0;
    for (int r = from; r < totalRows(); ++r)
        size += m_rows.at(r).text.size() + m_cols + 2;
    QString out;
    out.reserve(size);
    for (int r = from; r < totalRows(); ++r) {
        if (r > from)
            out += QLatin1String("\r\n");
        const Row& row = m_rows.at(r);
        for (int c = 0; c < m_cols; ++c) {
            if (c > 0)
                out += u'\t';
            // A row short of columns still writes every tab, so each line has m_cols fields.
            if (c >= row.cellCount())
                continue;
            const int start = row.start(c);
            const QStringView cell = QStringView(row.text).mid(start, row.stops.at(c) - start);
            // One line per row and one field per cell: separators inside a cell become blanks.
            const qsizetype at = out.size();
            out += cell;
            // Only the cell just appended is scanned. Cell text may hold tabs or line breaks,
            // because the stops, not the tabs, mark where cells end.
            for (qsizetype i = at; i < out.size(); ++i) {
                const QChar ch = out.at(i);
                if (ch == u'\t' || ch == u'\r' || ch == u'\n')
                    out[i] = u' ';
            }
        }
    }
    return out;
}
