#pragma once
#include <QDialog>
#include <QPointer>

class ListGrid;

// Print preview of a list grid: a title, a blank line and a subtitle on every page, the
// grid across as many pages as it needs, a closing line. Also written to VSView.htm.
class frmVSPrintReport : public QDialog {
    Q_OBJECT
public:
    explicit frmVSPrintReport(QWidget* parent = nullptr);
    ~frmVSPrintReport() override;

    QPointer<ListGrid> VsGrid;      // the grid printed (a reference, not a copy)
    QString strReportTitle1;        // main title, first line of every page
    QString strReportTitle2;        // subtitle, third line of every page
    QString strReportFooter1;       // closing line after the grid

    // Builds the document from the grid and the titles.
    void PrintGrid();
    int currentPage() const;
    int pageCount() const;
    double zoom() const;            // percent
};
