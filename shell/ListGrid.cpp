/*
 * A table view over a ListGridModel that is addressed by absolute rows. The model's first
 * fixedRows() rows are drawn by ListGridHeader, and each data row is the view row plus
 * fixedRows(). Column widths are kept in twips and turned into pixels by applyColumns through a
 * TwipsScale of the grid's font. Widths the user drags are kept for the session per list and win
 * over the widths set in code. Hidden columns and fit texts live in the grid, not the model, so
 * they are applied again after every model reset or column insertion. beginUpdate/endUpdate batch
 * the model, and a setRow made inside a batch waits until the outermost batch ends.
 */
#include "ListGrid.h"
#include "Fmt.h"
#include "ListGridHeader.h"
#include "ListGridModel.h"
#include "StagedFile.h"
#include "Twips.h"

#include <QApplication>
#include <QPointer>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QProxyStyle>
#include <QStringEncoder>
#include <QStyledItemDelegate>
#include <QToolTip>

namespace {
// Pixel width of a column whose twips are still -1, never set; also the header's default section
// size.
constexpr int kDefaultColPx = 64;

// Light grey grid lines; the widget style decides everything else.
class GridLineStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* opt, const QWidget* w,
                  QStyleHintReturn* ret) const override {
        if (hint == SH_Table_GridLineColor)
            return int(qRgb(0xd8, 0xdb, 0xe0));
        return QProxyStyle::styleHint(hint, opt, w, ret);
    }
};

// A check-box cell answers a click anywhere in it, not only on its small box: a narrow
// column of ticks is aimed at as a whole. The press still makes the row current.
class CheckCells : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // A left press inside the cell returns false so the view still makes the row current. The
    // release toggles the box. A double click is swallowed. Any other button, a cell that is not
    // checkable or enabled, or a point outside the cell returns false and is left to the view.
    bool editorEvent(QEvent* e, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override {
        const QEvent::Type t = e->type();
        if (t != QEvent::MouseButtonPress && t != QEvent::MouseButtonRelease && t != QEvent::MouseButtonDblClick)
            return QStyledItemDelegate::editorEvent(e, model, option, index);  // the space bar
        const auto* me = static_cast<QMouseEvent*>(e);
        const Qt::ItemFlags flags = model->flags(index);
        if (me->button() != Qt::LeftButton || !(flags & Qt::ItemIsUserCheckable) || !(flags & Qt::ItemIsEnabled)
            || !(option.state & QStyle::State_Enabled) || !option.rect.contains(me->position().toPoint()))
            return false;
        if (t == QEvent::MouseButtonPress)
            return false;
        if (t == QEvent::MouseButtonDblClick)
            return true;  // its first click has toggled the box already
        // Checked becomes Unchecked; any other state, partial included, becomes Checked.
        const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }
};

// One style is shared by all grids. The QPointer turns null if the style is destroyed, and a new
// one is made then. The style is parented to qApp, not to a grid, so no single grid owns it.
QStyle* gridLineStyle() {
    static QPointer<QStyle> style;
    if (!style) {
        style = new GridLineStyle;
        style->setParent(qApp);  // lives as long as the application, like its own style
    }
    return style;
}
}

ListGrid::ListGrid(QWidget* parent) : QTableView(parent), m_model(new ListGridModel(this)) {
    // The header is built on the grid's own model and set before setModel, so both header and view
    // work on the same model.
    m_header = new ListGridHeader(m_model, this);
    setHorizontalHeader(m_header);
    setModel(m_model);
    setStyle(gridLineStyle());
    setItemDelegate(new CheckCells(this));

    // A minimum of 1 lets narrow twips widths map to very small sections instead of being raised
    // to the style's minimum.
    m_header->setMinimumSectionSize(1);
    m_header->setDefaultSectionSize(kDefaultColPx);
    // Uniform rows: the view never asks a row for its height.
    QHeaderView* vh = verticalHeader();
    vh->hide();
    vh->setMinimumSectionSize(1);
    vh->setSectionResizeMode(QHeaderView::Fixed);
    // Applies the row height held in m_rowTwips to the view and the header.
    setRowHeightTwips(m_rowTwips);

    setSelectionBehavior(SelectRows);
    setSelectionMode(SingleSelection);
    setEditTriggers(NoEditTriggers);
    setWordWrap(false);
    setCornerButtonEnabled(false);

    // The selected row stays marked while another control has the focus.
    QPalette pal = palette();
    // Copying the active highlight colours into the inactive group keeps the look unchanged when
    // the focus leaves.
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 pal.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(pal);

    // Reports the absolute row: with one fixed row, view row 0 is grid row 1.
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
        if (i.isValid())
            emit rowDoubleClicked(i.row() + fixedRows());
    });
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& cur) {
                // m_quietCurrent is set during focusInEvent, so an index that Qt makes current
                // only because of focus is never reported.
                if (!m_quietCurrent)
                    emit currentRowChanged(cur.isValid() ? cur.row() + fixedRows() : -1);
            });
    // Fresh header sections need the grid's widths and hidden columns again, and the header height
    // may have changed.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        applyColumns();
        updateGeometries();
    });
    connect(m_model, &QAbstractItemModel::columnsInserted, this, &ListGrid::applyColumns);
    connect(m_model, &ListGridModel::spansChanged, this, &ListGrid::syncSpans);
    // The header grows with its rows, also when they come one by one through addItem.
    connect(m_model, &ListGridModel::headerCellsChanged, this, [this] {
        applyColumns();  // a column holds its header text
        // Relays out only when the header's height no longer matches what it asks for, so rows
        // added one by one don't each force a layout.
        if (m_header->height() != m_header->sizeHint().height())
            updateGeometries();
    });
    connect(m_header, &QHeaderView::sectionResized, this,
            [this](int col, int, int size) { columnResized(col, size); });
}

ListGrid::~ListGrid() = default;

int ListGrid::rows() const { return m_model->totalRows(); }
int ListGrid::cols() const { return m_model->cols(); }
int ListGrid::fixedRows() const { return m_model->fixedRows(); }

// A change in the count of fixed rows changes the header's height, so the geometry is laid out
// again only then.
void ListGrid::setRows(int n) {
    const int fixedBefore = fixedRows();
    m_model->setTotalRows(n);
    if (fixedRows() != fixedBefore)
        updateGeometries();
}

// Grid state is resized before the model: new columns get -1 twips (default width) and an empty
// fit text. Hidden indices at or past n are dropped so they do not hide columns added later. For
// example, hidden {2,5} with setCols(4) leaves {2}.
void ListGrid::setCols(int n) {
    n = qMax(0, n);
    m_colTwips.resize(n, -1);
    m_fitText.resize(n);
    for (auto it = m_hiddenCols.begin(); it != m_hiddenCols.end();)
        it = *it >= n ? m_hiddenCols.erase(it) : std::next(it);
    m_model->setCols(n);
}

// The header's height covers the fixed rows, so both the header and the view are laid out again.
void ListGrid::setFixedRows(int n) {
    m_model->setFixedRows(n);
    m_header->updateGeometry();
    updateGeometries();
}

QString ListGrid::textMatrix(int row, int col) const { return m_model->cell(row, col); }

void ListGrid::setTextMatrix(int row, int col, const QString& text) { m_model->setCell(row, col, text); }

// The model splits the line at tabs and appends it as a row.
void ListGrid::addItem(const QString& tabSeparatedLine) { m_model->appendLine(tabSeparatedLine); }

void ListGrid::addRow(const QStringList& cells) { m_model->appendCells(cells); }

void ListGrid::removeRow(int row) { m_model->removeAbsRow(row); }

// Only this grid's own width set is emptied; session widths kept under a list key stay.
void ListGrid::clear() {
    m_colTwips.clear();
    m_hiddenCols.clear();
    m_fitText.clear();
    m_ownUserWidths.clear();
    m_nameCol = -1;
    m_model->clearAll();
    updateGeometries();
}

void ListGrid::beginUpdate() { m_model->beginBatch(); }

void ListGrid::endUpdate() {
    m_model->endBatch();
    // Nested batches leave inBatch() true, so the pending row is applied once, when the outermost
    // batch ends. -2 marks that no row is pending, because -1 is a real request that clears the
    // selection. It is reset before setRow so that setRow does not store it again.
    if (!m_model->inBatch() && m_pendingRow != -2) {
        const int r = m_pendingRow;
        m_pendingRow = -2;
        setRow(r);
    }
}

void ListGrid::applyColumns() {
    // A model reset gives the header fresh sections; the grid's widths and hidden columns stay.
    m_applyingColumns = true;
    const ColumnMetrics metrics = columnMetrics();
    // Only sections whose hidden state or size differs are touched. A hidden column keeps its last
    // size, ready for when it is shown again.
    for (int c = 0; c < m_colTwips.size() && c < m_header->count(); ++c) {
        const bool hidden = m_hiddenCols.contains(c);
        if (m_header->isSectionHidden(c) != hidden)
            m_header->setSectionHidden(c, hidden);
        if (!hidden) {
            const int px = columnPixels(c, metrics);
            if (m_header->sectionSize(c) != px)
                m_header->resizeSection(c, px);
        }
    }
    m_applyingColumns = false;
}

// A drag is stored only when it differs from the width the grid would compute. It is stored in
// twips under the column's id. So a column reset to its computed width keeps any width stored
// before.
void ListGrid::columnResized(int col, int newSize) {
    // Widths the user drags are kept like the ones set in code, and over reloads.
    if (m_applyingColumns || newSize <= 0 || col < 0 || col >= m_colTwips.size()
        || m_header->isSectionHidden(col))
        return;
    const ColumnMetrics metrics = columnMetrics();
    if (columnPixels(col, metrics) == newSize)
        return;
    userWidths().insert(userWidthId(col), metrics.scale.widthTwips(newSize));
}

void ListGrid::setWidthKey(const QString& key) {
    m_widthKey = key;
    applyColumns();
}

// The set is chosen in this order: the width key; else "window/grid" built from object names, such
// as "frmMain/lstCust", with an empty window part when the grid is its own window; else a set
// owned by this grid alone. The static table lasts for the whole process.
QHash<QString, int>& ListGrid::userWidths() {
    // Kept for the session, one set per list.
    static QHash<QString, QHash<QString, int>> kept;
    QString key = m_widthKey;
    if (key.isEmpty() && !objectName().isEmpty())
        key = (window() != this ? window()->objectName() : QString()) + QLatin1Char('/') + objectName();
    return key.isEmpty() ? m_ownUserWidths : kept[key];
}

QString ListGrid::userWidthId(int col) const {
    // The column's header text too: a list whose columns change does not inherit a width.
    const int headerRow = fixedRows() - 1;
    return QString::number(col) + QLatin1Char('\t') + (headerRow >= 0 ? m_model->cell(headerRow, col) : QString());
}

int ListGrid::userWidth(int col) const {
    const QHash<QString, int>& widths = userWidths();
    // An empty set answers -1 without building the id.
    return widths.isEmpty() ? -1 : widths.value(userWidthId(col), -1);
}

int ListGrid::cellMarginPixels() const {
    // The wider of the view's text margins and the header's.
    const int view = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
    return qMax(view, ListGridHeader::TextMargins);
}

ListGrid::ColumnMetrics ListGrid::columnMetrics() const {
    // TwipsScale needs a non-const widget, hence the cast.
    return {TwipsScale(font(), const_cast<ListGrid*>(this)), cellMarginPixels(), fontMetrics()};
}

// The order matters. Zero twips gives 0 even over a user width. A user width comes next. Then -1
// gives the default size. Otherwise the twips plus the margin are widened to fit each fixed-row
// cell that spans only this column, and the fit text. For example, if the twips give 90 pixels and
// the margin is 6, the column is 96 pixels, or 126 when a header cell's text is 120 pixels wide.
int ListGrid::columnPixels(int col, const ColumnMetrics& m) const {
    const int twips = m_colTwips.at(col);
    if (twips == 0)
        return 0;
    if (const int user = userWidth(col); user >= 0)
        return m.scale.width(user);
    if (twips < 0)
        return m_header->defaultSectionSize();
    int px = m.scale.width(twips) + m.margin;
    const int fixed = fixedRows();
    for (int r = 0; r < fixed; ++r) {
        if (m_model->spanAt(r, col).width() == 1)
            px = qMax(px, m.fm.horizontalAdvance(m_model->cell(r, col)) + m.margin);
    }
    if (!m_fitText.value(col).isEmpty())
        px = qMax(px, m.fm.horizontalAdvance(m_fitText.at(col)) + m.margin);
    return px;
}

int ListGrid::colPixels(int col) const {
    // Gives the shown width, so hidden and out-of-range columns count as 0.
    if (col < 0 || col >= m_header->count() || m_header->isSectionHidden(col))
        return 0;
    return m_header->sectionSize(col);
}

// The sample only sets a lower bound for a column with positive twips and no user width;
// columnPixels returns earlier for the others.
void ListGrid::setColFitText(int col, const QString& sample) {
    if (col < 0 || col >= m_fitText.size())
        return;
    m_fitText[col] = sample;
    applyColumns();
}

// Starts from the current fit text, so the column never gets narrower. Only data rows are
// measured, because columnPixels already fits the fixed rows. On a tie the earlier text is kept.
void ListGrid::fitColToCells(int col) {
    if (col < 0 || col >= m_fitText.size())
        return;
    const QFontMetrics fm = fontMetrics();
    QString widest = m_fitText.at(col);
    int widestPx = widest.isEmpty() ? 0 : fm.horizontalAdvance(widest);
    for (int r = fixedRows(); r < rows(); ++r) {
        const QString text = m_model->cell(r, col);
        if (const int px = fm.horizontalAdvance(text); px > widestPx) {
            widest = text;
            widestPx = px;
        }
    }
    setColFitText(col, widest);
}

int ListGrid::colWidth(int col) const {
    if (col < 0 || col >= m_colTwips.size())
        return 0;
    const int user = userWidth(col);
    const int t = user >= 0 ? user : m_colTwips.at(col);
    // Gives twips even for a hidden column. For a column at -1, the default section's pixels are
    // turned into twips.
    return t >= 0 ? t : TwipsScale(font(), const_cast<ListGrid*>(this)).widthTwips(m_header->defaultSectionSize());
}

void ListGrid::setColWidth(int col, int twips) {
    if (col < 0 || col >= m_colTwips.size())
        return;
    // Negative twips are clamped to 0, which gives the column 0 pixels.
    m_colTwips[col] = qMax(0, twips);
    applyColumns();
}

void ListGrid::setRowHeightTwips(int twips) {
    // Clamped so the row is never less than one pixel's worth of twips.
    m_rowTwips = qMax(TwipsPerPixel, twips);
    applyRowHeight();
}

void ListGrid::applyRowHeight() {
    // A row always holds a line of its font.
    const int px = qMax(TwipsScale(font(), this).height(m_rowTwips), fontMetrics().height() + 1);
    verticalHeader()->setDefaultSectionSize(px);
    m_header->setRowHeightPx(px);
    updateGeometries();
}

void ListGrid::changeEvent(QEvent* e) {
    QTableView::changeEvent(e);
    // The twips scale and line height depend on font and style, so rows and columns are computed
    // again.
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) {
        applyRowHeight();
        applyColumns();
    }
}

bool ListGrid::viewportEvent(QEvent* e) {
    if (e->type() != QEvent::ToolTip)
        return QTableView::viewportEvent(e);
    // A cell too narrow for its text shows the whole text as its tooltip.
    const auto* help = static_cast<QHelpEvent*>(e);
    const QModelIndex i = indexAt(help->pos());
    const QString text = i.isValid() ? i.data().toString() : QString();
    QRect rect = visualRect(i);
    // A check cell also gives up its indicator and half a margin. Passing the cell's rect lets the
    // tip close when the pointer leaves the cell. hideText removes a tip left from a wider cell,
    // and returning true keeps the view from showing the model's own tooltip.
    int room = rect.width() - cellMarginPixels();
    if (i.isValid() && i.data(Qt::CheckStateRole).isValid())
        room -= style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this) + cellMarginPixels() / 2;
    if (!text.isEmpty() && fontMetrics().horizontalAdvance(text) > room)
        QToolTip::showText(help->globalPos(), Fmt::toolTip(text), viewport(), rect);
    else
        QToolTip::hideText();
    return true;
}

void ListGrid::setColHidden(int col, bool hidden) {
    if (col < 0 || col >= m_colTwips.size())
        return;
    // Kept in the grid's own set, so the column stays hidden across model resets.
    if (hidden)
        m_hiddenCols.insert(col);
    else
        m_hiddenCols.remove(col);
    applyColumns();
}

bool ListGrid::isColHidden(int col) const { return m_hiddenCols.contains(col); }

void ListGrid::setColAlignment(int col, Qt::Alignment a) { m_model->setColAlignment(col, a); }

Qt::Alignment ListGrid::colAlignment(int col) const { return m_model->colAlignment(col); }

void ListGrid::focusInEvent(QFocusEvent* e) {
    // Taking the focus does not put the grid on its first row: a grid stays on no row until
    // the user or the program picks one, so row commands never act on a row nobody chose.
    const bool hadCurrent = currentIndex().isValid();
    m_quietCurrent = true;
    QTableView::focusInEvent(e);
    // The current index Qt sets on focus-in is cleared only if it is new and not selected. A row
    // the user or the program had chosen stays current.
    if (!hadCurrent && currentIndex().isValid() && !selectionModel()->isSelected(currentIndex()))
        selectionModel()->clearCurrentIndex();
    m_quietCurrent = false;
}

int ListGrid::row() const {
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.row() + fixedRows() : -1;
}

int ListGrid::col() const {
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.column() : -1;
}

void ListGrid::setRow(int row) {
    if (m_model->inBatch()) {
        m_pendingRow = row;  // the reset at endUpdate would drop the selection
        return;
    }
    // A fixed row, -1 or a row past the end clears the selection model, which also drops the
    // current index; this is reported as row -1.
    if (row < fixedRows() || row >= rows()) {
        selectionModel()->clear();
        return;
    }
    // Keeps the current column. Without one it uses the leftmost visible column, or 0 when
    // columnAt finds none.
    int c = col();
    if (c < 0)
        c = qMax(0, columnAt(0));
    const QModelIndex i = m_model->index(row - fixedRows(), c);
    setCurrentIndex(i);
    scrollTo(i);
}

void ListGrid::syncSpans() {
    // The model holds the ranges; the view draws those of the data rows.
    clearSpans();
    const int fixed = fixedRows();
    // Spans that start in the fixed rows are left to the header. Data spans move up by the fixed
    // rows: with one fixed row, a span at row 3 is drawn at view row 2. Single cells are skipped.
    for (const QRect& s : m_model->spans())
        if (s.top() >= fixed && (s.width() > 1 || s.height() > 1))
            setSpan(s.top() - fixed, s.left(), s.height(), s.width());
    m_header->viewport()->update();
}

void ListGrid::setCellSpan(int row, int col, int rowSpan, int colSpan) {
    // The model emits spansChanged, and syncSpans redraws the spans.
    m_model->setSpan(row, col, rowSpan, colSpan);
}

QRect ListGrid::cellSpan(int row, int col) const { return m_model->spanAt(row, col); }

void ListGrid::setCellAlignment(int row, int col, Qt::Alignment a) {
    // The mark is read, changed and written back, so its other attributes are kept.
    ListGridModel::CellMark m = m_model->mark(row, col);
    m.align = a;
    m_model->setMark(row, col, m);
}

Qt::Alignment ListGrid::cellAlignment(int row, int col) const { return m_model->effectiveAlignment(row, col); }

void ListGrid::setCellStrikeOut(int row, int col, bool on) {
    ListGridModel::CellMark m = m_model->mark(row, col);
    m.strikeOut = on;
    m_model->setMark(row, col, m);
}

bool ListGrid::cellStrikeOut(int row, int col) const { return m_model->mark(row, col).strikeOut; }

void ListGrid::setCellCheckable(int row, int col, bool on) {
    ListGridModel::CellMark m = m_model->mark(row, col);
    m.checkable = on;
    // Turning the box off also unticks it, so turning it on again starts unchecked.
    if (!on)
        m.checked = false;
    m_model->setMark(row, col, m);
}

bool ListGrid::isCellCheckable(int row, int col) const { return m_model->mark(row, col).checkable; }

void ListGrid::setCellChecked(int row, int col, bool checked) {
    ListGridModel::CellMark m = m_model->mark(row, col);
    // A cell that is not checkable ignores the call.
    if (!m.checkable)
        return;
    m.checked = checked;
    m_model->setMark(row, col, m);
}

bool ListGrid::isCellChecked(int row, int col) const {
    const ListGridModel::CellMark m = m_model->mark(row, col);
    return m.checkable && m.checked;
}

QString ListGrid::toTabText(bool includeFixedRows) const { return m_model->tabText(includeFixedRows); }

bool ListGrid::saveTabText(const QString& fileName, bool includeFixedRows) const {
    // The text is saved as UTF-16LE behind the FF FE byte order mark, with CR LF after the last
    // line. An empty grid writes only the mark.
    QString text = toTabText(includeFixedRows);
    if (!text.isEmpty())
        text += QLatin1String("\r\n");
    QStringEncoder enc(QStringConverter::Utf16LE);
    const QByteArray bytes = QByteArray("\xFF\xFE", 2) + QByteArray(enc.encode(text));
    return StagedFile::writeFile(fileName, bytes);
}
