#include "frmVSPrintReport.h"
#include "Fmt.h"
#include "ListGrid.h"
#include "Mod_Main.h"
#include "MsgService.h"
#include "PreviewDocument.h"
#include "StagedFile.h"
#include "frmTitleStep.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>

frmVSPrintReport::PrinterDialog frmVSPrintReport::pageSetupDialog;
frmVSPrintReport::PrinterDialog frmVSPrintReport::printDialog;

namespace {
const QString DocName = QStringLiteral("打印文档");
constexpr int VpLeft = 0;
constexpr int VpTop = 40;
constexpr int ProgressFromPages = 20;

// The zoom steps of the mouse and the keypad, in percent.
constexpr double ZoomSteps[] = {10, 25, 50, 62.5, 75, 100, 125, 150, 200, 300, 400, 500};

QPixmap previewIcon()
{
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // A sheet with a folded corner, a few lines of text and a magnifier over it.
    p.setPen(QPen(QColor(0x3c, 0x55, 0x7a), 1));
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF({{3.5, 1.5}, {13.5, 1.5}, {17.5, 5.5}, {17.5, 20.5}, {3.5, 20.5}}));
    p.drawPolyline(QPolygonF({{13.5, 1.5}, {13.5, 5.5}, {17.5, 5.5}}));
    p.setPen(QPen(QColor(0x8a, 0x99, 0xb0), 1));
    for (int y = 8; y <= 17; y += 3)
        p.drawLine(6, y, 14, y);
    p.setPen(QPen(QColor(0x1f, 0x5f, 0xb0), 2));
    p.setBrush(QColor(0xcf, 0xe3, 0xff, 200));
    p.drawEllipse(QPointF(15, 15), 4.5, 4.5);
    p.setPen(QPen(QColor(0x1f, 0x5f, 0xb0), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(18.3, 18.3), QPointF(22, 22));
    return pm;
}

// Qt's PDF writer goes on without a word when the disk refuses a write, but it counts the
// bytes it meant to write: in a file that lost any of them the cross-reference table is not
// where the last lines say, is not as long as it says, or the last lines are missing.
bool pdfWhole(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = f.size();
    const qint64 tail = qMin<qint64>(size, 256);
    if (!f.seek(size - tail))
        return false;
    static const QRegularExpression end(QStringLiteral("startxref\\s+(\\d+)\\s+%%EOF\\s*$"));
    const QRegularExpressionMatch last = end.match(QString::fromLatin1(f.read(tail)));
    const qint64 table = last.captured(1).toLongLong();
    if (!last.hasMatch() || table <= 0 || table >= size || !f.seek(table))
        return false;
    // "xref", "0 n", then n entries of 20 bytes and the trailer.
    static const QRegularExpression head(QStringLiteral("^xref\\r?\\n0 (\\d+)\\r?\\n"));
    const QRegularExpressionMatch top = head.match(QString::fromLatin1(f.read(64)));
    return top.hasMatch() && f.seek(table + top.capturedLength(0) + 20 * top.captured(1).toLongLong())
        && f.read(7) == "trailer";
}

// Qt's PDF engine keeps a refused write for good: every later file of the same printer would
// come out empty. Another PDF version gives the printer a new engine, its settings carried over.
void renewPdfEngine(QPrinter* printer)
{
    const QPrinter::PdfVersion version = printer->pdfVersion();
    printer->setPdfVersion(version == QPrinter::PdfVersion_1_4 ? QPrinter::PdfVersion_A1b : QPrinter::PdfVersion_1_4);
    printer->setPdfVersion(version);
}
}

frmVSPrintReport::frmVSPrintReport(QWidget* parent)
    : QDialog(parent), m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution)),
      m_doc(std::make_unique<PreviewDocument>())
{
    setObjectName(QStringLiteral("frmVSPrintReport"));
    setWindowTitle(QStringLiteral("打印预览"));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    resize(1000, 720);

    m_printer->setDocName(DocName);
    m_printer->setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    vp = new QPrintPreviewWidget(m_printer.get(), this);
    vp->setObjectName(QStringLiteral("vp"));

    imgIcon = new QLabel(this);
    imgIcon->setObjectName(QStringLiteral("imgIcon"));
    imgIcon->setPixmap(previewIcon());
    imgIcon->setGeometry(8, 8, 24, 24);

    const QStringList captions{QStringLiteral("上一页"), QStringLiteral("下一页"), QStringLiteral("页面设置"),
                               QStringLiteral("打印"), QStringLiteral("退出"), QStringLiteral("标题设置")};
    QPushButton** buttons[] = {&CurtButton1, &CurtButton2, &CurtButton3, &CurtButton4, &CurtButton5, &CurtButton6};
    for (int i = 0; i < 6; ++i) {
        auto* b = new QPushButton(captions.at(i), this);
        b->setObjectName(QStringLiteral("CurtButton%1").arg(i + 1));
        b->setFocusPolicy(Qt::NoFocus);  // the keys stay with the preview
        b->setAutoDefault(false);
        b->setGeometry(40 + i * 80, 6, 76, 28);
        *buttons[i] = b;
    }
    lblPage = new QLabel(this);
    lblPage->setObjectName(QStringLiteral("lblPage"));
    lblPage->setGeometry(530, 6, 200, 28);
    Label1 = new QLabel(QStringLiteral("单击鼠标左键右键可以放大或缩小报表"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(740, 6, 250, 28);
    Label1->setStyleSheet(QStringLiteral("color: #14325c;"));

    connect(CurtButton1, &QPushButton::clicked, this, &frmVSPrintReport::CurtButton1_Click);
    connect(CurtButton2, &QPushButton::clicked, this, &frmVSPrintReport::CurtButton2_Click);
    connect(CurtButton3, &QPushButton::clicked, this, &frmVSPrintReport::CurtButton3_Click);
    connect(CurtButton4, &QPushButton::clicked, this, &frmVSPrintReport::CurtButton4_Click);
    connect(CurtButton5, &QPushButton::clicked, this, &QWidget::close);
    connect(CurtButton6, &QPushButton::clicked, this, &frmVSPrintReport::CurtButton6_Click);

    connect(vp, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* p) {
        // A long document shows how far it is, the windows keep painting meanwhile, and
        // 取消 stops it.
        std::unique_ptr<QProgressDialog> bar;
        const bool whole = m_doc->print(p, [&](int done, int of) {
            if (!bar && of >= ProgressFromPages) {
                bar = std::make_unique<QProgressDialog>(
                    m_printing ? QStringLiteral("正在打印…") : QStringLiteral("正在生成打印预览…"),
                    QStringLiteral("取消"), 0, of, this);
                bar->setObjectName(QStringLiteral("previewProgress"));
                bar->setWindowTitle(QStringLiteral("打印预览"));
                bar->setWindowModality(Qt::WindowModal);
                bar->setMinimumDuration(0);
            }
            if (!m_printing)
                lblPage->setText(buildingPageText(done));
            if (bar)
                bar->setValue(done);
            if (!bar || !bar->wasCanceled())
                return true;
            if (m_printing)
                p->abort();  // no half document goes to the printer
            return false;
        });
        m_cancelled = !whole && bar && bar->wasCanceled();
        m_printed = whole;
    });
    // The widget reports a new current page (while scrolling too) only as a changed preview.
    connect(vp, &QPrintPreviewWidget::previewChanged, this, [this] {
        if (vp->currentPage() != m_page) {
            m_page = vp->currentPage();
            vp_PageChanged();
        }
    });
    watchPreview();

    // Load: fixed settings of the preview.
    vp->setZoomMode(QPrintPreviewWidget::CustomZoom);
    vp->setZoomFactor(1.0);
    lblPage->clear();
    vp->setFocus();
}

frmVSPrintReport::~frmVSPrintReport()
{
    delete vp;  // before the printer it draws on
}

void frmVSPrintReport::watchPreview()
{
    vp->installEventFilter(this);
    if (auto* view = vp->findChild<QGraphicsView*>()) {
        view->installEventFilter(this);
        view->viewport()->installEventFilter(this);
    }
}

int frmVSPrintReport::currentPage() const { return vp->currentPage(); }
int frmVSPrintReport::pageCount() const { return vp->pageCount(); }
double frmVSPrintReport::zoom() const { return vp->zoomFactor() * 100; }

QString frmVSPrintReport::longPageText() const
{
    return PreviewDocument::pageNumber(currentPage(), pageCount());
}

QString frmVSPrintReport::buildingPageText(int made) const
{
    return QStringLiteral("第 ") + QString::number(qMax(1, currentPage())) + QStringLiteral(" 页 (正在生成，已有 ")
        + QString::number(made) + QStringLiteral(" 页)");
}

QString frmVSPrintReport::shortPageText() const
{
    return QStringLiteral("当前页号: ") + QString::number(currentPage()) + QStringLiteral("  (总页数:")
        + QString::number(pageCount()) + QStringLiteral(")");
}

void frmVSPrintReport::PrintGrid()
{
    if (m_building)
        return;
    m_building = true;
    lblPage->setText(buildingPageText(0));
    // Let pending painting finish before a long build.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    m_doc->build(VsGrid.data(), strReportTitle1, strReportTitle2, strReportFooter1);
    m_built = true;
    m_cancelled = false;
    vp->updatePreview();
    m_page = vp->currentPage();
    if (m_cancelled) {
        // Stopped by the user: back to the list, without a preview of part of it.
        m_building = false;
        m_built = false;
        close();
        return;
    }

    // The export is a by-product: a folder that cannot be written costs only the file.
    StagedFile::writeFile(AppPath() + QStringLiteral("/VSView.htm"), m_doc->toHtml(DocName).toUtf8());
    m_building = false;
    lblPage->setText(longPageText());
}

void frmVSPrintReport::Form_Activate()
{
    PrintGrid();
    if (!isVisible())
        return;  // the build was cancelled
    lblPage->setText(longPageText());
    vp_ZoomChanged();
}

void frmVSPrintReport::vp_PageChanged()
{
    // Nothing to count before the first build; while pages are made, how many there are so far.
    if (m_building)
        lblPage->setText(buildingPageText(pageCount()));
    else if (m_built)
        lblPage->setText(longPageText());
}

void frmVSPrintReport::vp_ZoomChanged()
{
    setWindowTitle(QStringLiteral("打印预览 (") + Fmt::number(zoom()) + QStringLiteral("%)"));
}

void frmVSPrintReport::setZoom(double percent)
{
    vp->setZoomMode(QPrintPreviewWidget::CustomZoom);
    vp->setZoomFactor(percent / 100.0);
    vp_ZoomChanged();
}

void frmVSPrintReport::zoomIn()
{
    for (double step : ZoomSteps) {
        if (step > zoom() + 0.01) {
            setZoom(step);
            return;
        }
    }
}

void frmVSPrintReport::zoomOut()
{
    for (int i = int(std::size(ZoomSteps)) - 1; i >= 0; --i) {
        if (ZoomSteps[i] < zoom() - 0.01) {
            setZoom(ZoomSteps[i]);
            return;
        }
    }
}

bool frmVSPrintReport::printToPdf(const QString& file)
{
    if (!m_built)
        PrintGrid();
    StagedFile staged(file);
    bool printed = false;
    if (staged.isValid()) {
        QPrinter pdf(QPrinter::HighResolution);
        pdf.setOutputFormat(QPrinter::PdfFormat);
        pdf.setOutputFileName(staged.path());
        pdf.setDocName(DocName);
        pdf.setPageLayout(m_printer->pageLayout());
        printed = m_doc->print(&pdf);
    }
    return (printed && staged.commit(pdfWhole)) || cannotWrite(file);
}

bool frmVSPrintReport::cannotWrite(const QString& file)
{
    Msg::box(QStringLiteral("打印失败，无法写入文件：%1").arg(QDir::toNativeSeparators(file)), Msg::Critical, QString(), this);
    return false;
}

bool frmVSPrintReport::printPages()
{
    // A PDF file is written beside its target and takes its place only when complete.
    const QString file = m_printer->outputFormat() == QPrinter::PdfFormat ? m_printer->outputFileName() : QString();
    std::unique_ptr<StagedFile> staged;
    if (!file.isEmpty()) {
        staged = std::make_unique<StagedFile>(file);
        if (!staged->isValid())
            return cannotWrite(file);
        renewPdfEngine(m_printer.get());
        m_printer->setOutputFileName(staged->path());
    }
    m_printing = true;
    m_printed = false;
    m_cancelled = false;
    vp->print();
    m_printing = false;
    if (!staged)
        return m_printed;
    m_printer->setOutputFileName(file);
    if (m_cancelled)
        return false;  // the user's choice: the earlier file stays as it was
    return (m_printed && staged->commit(pdfWhole)) || cannotWrite(file);
}

void frmVSPrintReport::showPage(int page)
{
    vp->setCurrentPage(page);
    // While scrolling the widget takes the most visible page as current; where the scroll
    // range ends first that is not the page asked for, and asking again keeps it.
    if (currentPage() != page)
        vp->setCurrentPage(page);
    m_page = currentPage();
    lblPage->setText(shortPageText());
}

void frmVSPrintReport::CurtButton1_Click()
{
    if (currentPage() > 1)
        showPage(currentPage() - 1);
}

void frmVSPrintReport::CurtButton2_Click()
{
    if (currentPage() < pageCount())
        showPage(currentPage() + 1);
}

void frmVSPrintReport::CurtButton3_Click()
{
    if (pageSetupDialog)
        pageSetupDialog(m_printer.get(), this);
    else
        QPageSetupDialog(m_printer.get(), this).exec();
    PrintGrid();
    if (isVisible())
        lblPage->setText(shortPageText());
}

void frmVSPrintReport::CurtButton4_Click()
{
    if (pageCount() >= 1) {
        const bool accepted = printDialog ? printDialog(m_printer.get(), this)
                                          : QPrintDialog(m_printer.get(), this).exec() == QDialog::Accepted;
        if (accepted)
            printPages();
    }
    lblPage->setText(shortPageText());
}

void frmVSPrintReport::CurtButton6_Click()
{
    {
        frmTitleStep dlg(this);
        dlg.exec();
    }
    // Coming back from the title dialog is an activation: the titles may have changed.
    Form_Activate();
}

void frmVSPrintReport::done(int r)
{
    VsGrid = nullptr;
    m_activatePending = true;  // a later showing rebuilds on its activation
    QDialog::done(r);
}

bool frmVSPrintReport::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate && m_activatePending) {
        m_activatePending = false;
        Form_Activate();
    }
    return QDialog::event(e);
}

void frmVSPrintReport::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    vp->setFocus();
}

void frmVSPrintReport::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    vp->setGeometry(VpLeft, VpTop, qMax(0, width() - VpLeft), qMax(0, height() - VpTop));
}

bool frmVSPrintReport::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(e);
        const bool keypad = k->modifiers() & Qt::KeypadModifier;
        const bool ctrl = k->modifiers() & Qt::ControlModifier;
        // The keypad's plus and minus act as Ctrl+Up and Ctrl+Down: zoom in and out.
        if ((k->key() == Qt::Key_Plus && keypad) || (k->key() == Qt::Key_Up && ctrl)) {
            zoomIn();
            return true;
        }
        if ((k->key() == Qt::Key_Minus && keypad) || (k->key() == Qt::Key_Down && ctrl)) {
            zoomOut();
            return true;
        }
    } else if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonRelease) {
        auto* view = vp->findChild<QGraphicsView*>();
        if (view && watched == view->viewport()) {
            const auto* m = static_cast<QMouseEvent*>(e);
            const QPoint pos = m->position().toPoint();
            if (e->type() == QEvent::MouseButtonPress) {
                m_pressPos = pos;
            } else if ((pos - m_pressPos).manhattanLength() < QApplication::startDragDistance()) {
                // A click, not a drag of the page: left enlarges, right reduces.
                if (m->button() == Qt::LeftButton)
                    zoomIn();
                else if (m->button() == Qt::RightButton)
                    zoomOut();
            }
        }
    }
    return QDialog::eventFilter(watched, e);
}
