#pragma once
#include <QDialog>
#include <QPoint>
#include <QPointer>
#include <functional>
#include <memory>

class ListGrid;
class PreviewDocument;
class QLabel;
class QPrinter;
class QPrintPreviewWidget;
class QPushButton;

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

    // Zoom in percent; the caption follows every change.
    void setZoom(double percent);
    void zoomIn();
    void zoomOut();
    // Prints the document (built first if it never was) to a PDF file on the current
    // paper; false, and a message, when the file cannot be written whole.
    bool printToPdf(const QString& file);
    QPrinter* printer() const { return m_printer.get(); }

    // The page-setup and print dialogs; true when the user accepted. Empty: Qt's own
    // dialogs. Tests put answers here so that nothing waits for a person.
    using PrinterDialog = std::function<bool(QPrinter*, QWidget*)>;
    static PrinterDialog pageSetupDialog;
    static PrinterDialog printDialog;

    QPrintPreviewWidget* vp;
    QLabel* lblPage;
    QLabel* Label1;
    QLabel* imgIcon;
    QPushButton* CurtButton1;  // 上一页
    QPushButton* CurtButton2;  // 下一页
    QPushButton* CurtButton3;  // 页面设置
    QPushButton* CurtButton4;  // 打印
    QPushButton* CurtButton5;  // 退出
    QPushButton* CurtButton6;  // 标题设置

public slots:
    void done(int r) override;

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void Form_Activate();
    void vp_PageChanged();
    void vp_ZoomChanged();
    // Goes to the page (1-based) and shows the short page line.
    void showPage(int page);
    void CurtButton1_Click();
    void CurtButton2_Click();
    void CurtButton3_Click();
    void CurtButton4_Click();
    void CurtButton6_Click();
    // Prints the pages on the printer as the print dialog set it up; a PDF file is replaced
    // only by a whole document, and a failure says so.
    bool printPages();
    // Says that the file could not be written; false.
    bool cannotWrite(const QString& file);
    QString longPageText() const;
    QString shortPageText() const;
    // While the pages are made: the page shown and how many are made so far.
    QString buildingPageText(int made) const;
    void watchPreview();

    std::unique_ptr<QPrinter> m_printer;
    std::unique_ptr<PreviewDocument> m_doc;
    bool m_built = false;
    bool m_activatePending = true;  // the next activation is a showing that rebuilds
    bool m_building = false;
    bool m_printing = false;        // the pages go to the printer, not to the preview
    bool m_cancelled = false;       // the user stopped the last build
    bool m_printed = false;         // the last build drew every page
    int m_page = 0;                 // the page last reported
    QPoint m_pressPos;
};
