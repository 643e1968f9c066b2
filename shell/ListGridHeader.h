#pragma once
#include <QHeaderView>

class ListGridModel;

// Horizontal header of a ListGrid: draws the grid's header rows (one or more), with merged
// header cells drawn once across the columns and rows they cover.
class ListGridHeader : public QHeaderView {
    Q_OBJECT
public:
    ListGridHeader(ListGridModel* model, QWidget* parent);

    // Room a header cell leaves around its text, in pixels (both sides together).
    static constexpr int TextMargins = 8;

    void setRowHeightPx(int px);
    int rowHeightPx() const { return m_rowPx; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    bool viewportEvent(QEvent* e) override;

private:
    // The header cell (merged range drawn as one) under a viewport point; false if none.
    bool cellAt(const QPoint& pos, QRect* rect, QString* text) const;
    void paintCell(QPainter& p, const QRect& rect, const QString& text, Qt::Alignment align) const;
    // Left and right edge (viewport coordinates) of the visible columns among [first, last].
    bool columnsExtent(int first, int last, int* x0, int* x1) const;

    ListGridModel* m_model;
    int m_rowPx = 19;
};
