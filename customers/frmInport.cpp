#include "frmInport.h"
#include "CommandHooks.h"
#include "DbFailure.h"
#include "Mod_Main.h"
#include "MsgService.h"
#include "RunCommand.h"
#include "ViewLoaders.h"
#include "WorkbookImport.h"
#include "frmMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

namespace {

template <class W>
W* named(W* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

} // namespace

frmInport::frmInport(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmInport"));
    setWindowTitle(QStringLiteral("导入往来客户"));

    Label1 = named(new QLabel(QStringLiteral("请选择EXCEL文件"), this), "Label1");
    Text1 = named(new QLineEdit(this), "Text1");
    CurtButton1 = named(new QPushButton(QStringLiteral("选择"), this), "CurtButton1");
    Command1 = named(new QPushButton(QStringLiteral("开始导入"), this), "Command1");
    Label4 = named(new QLabel(this), "Label4");
    Label4->setTextFormat(Qt::PlainText);
    Label2 = named(new QLabel(QStringLiteral("往来客户的导入文件请按范例文件创建"), this), "Label2");
    Label3 = named(new QLabel(QStringLiteral("打开范例文件"), this), "Label3");
    for (QPushButton* b : {CurtButton1, Command1}) b->setAutoDefault(false);

    // The sample link looks and acts like a link.
    QFont linkFont = Label3->font();
    linkFont.setUnderline(true);
    Label3->setFont(linkFont);
    QPalette linkPalette = Label3->palette();
    linkPalette.setColor(QPalette::WindowText, Qt::blue);
    Label3->setPalette(linkPalette);
    Label3->setCursor(Qt::PointingHandCursor);
    Label3->installEventFilter(this);

    auto* file = new QHBoxLayout;
    file->addWidget(Label1);
    file->addWidget(Text1, 1);
    file->addWidget(CurtButton1);
    auto* sample = new QHBoxLayout;
    sample->addWidget(Label2);
    sample->addWidget(Label3);
    sample->addStretch();
    auto* run = new QHBoxLayout;
    run->addWidget(Label4, 1);
    run->addWidget(Command1);
    auto* top = new QVBoxLayout(this);
    top->addLayout(file);
    top->addLayout(sample);
    top->addLayout(run);
    resize(480, 140);

    connect(Text1, &QLineEdit::textChanged, this, [this](const QString& path) {
        if (!m_importing && !m_mayBeStored.isEmpty()) Command1->setEnabled(sameFile(path) != m_mayBeStored);
    });
    connect(CurtButton1, &QPushButton::clicked, this, Guarded(this, [this] { CurtButton1_Click(); }));
    connect(Command1, &QPushButton::clicked, this, Guarded(this, [this] { Command1_Click(); }));
}

void frmInport::CurtButton1_Click()
{
    // Every name the import reads a workbook under: .xls, .xlsx, XML Spreadsheet 2003 (.xml),
    // single file web page (.mht, .mhtml), the main file of a web page of several files and
    // the pages web systems hand out (.htm, .html), and comma- or tab-separated text (.csv,
    // .txt); the import reads a file by its content, so any other name too.
    // The folder of the file already named, else the sample's, where the workbooks are made.
    const QString named = Text1->text().trimmed();
    const QString path = Msg::openFile(QStringLiteral("EXCEL文件|*.xls;*.xlsx;*.xml;*.mht;*.mhtml;*.htm;*.html;*.csv;*.txt|"
                                                      "所有文件|*"),
                                       QStringLiteral("请选择需要导入的EXCEL文件"), this,
                                       named.isEmpty() ? SamplePath() : named);
    if (!path.isEmpty()) Text1->setText(path);
}

void frmInport::Command1_Click()
{
    if (Text1->text().isEmpty()) {
        Msg::box(QStringLiteral("请选择要导入的文件。"), Msg::Critical, QString(), this);
        return;
    }
    Command1->setEnabled(false);
    setCursor(Qt::WaitCursor);
    m_importing = true;
    m_cancel = false;
    try {
        Label4->setText(QStringLiteral("正在导入，请稍候..."));
        QApplication::processEvents();
        CustomerImport::importWorkbook(Text1->text(), [this](int) {
            QApplication::processEvents();
            return !m_cancel;
        }, ProgressEvery);
    } catch (const ImportMayBeStored& e) {
        // Imported again, the file's customers could be stored twice: not from here until
        // another file is named.
        backToRest();
        m_mayBeStored = sameFile(Text1->text());
        Command1->setEnabled(false);
        Msg::box(e.message(), Msg::Exclamation, QString(), this);
        return;
    } catch (const ImportCancelled&) {
        // Closed while importing: nothing was stored, and the window goes.
        backToRest();
        reject();
        return;
    } catch (const std::exception& e) {
        // A workbook that cannot be read, or the row that could not be stored.
        backToRest();
        Msg::box(ErrorText(e), Msg::Critical, QString(), this);
        return;
    }
    m_importing = false;
    Label4->clear();
    Msg::box(QStringLiteral("导入成功。"), Msg::OkOnly | Msg::Question, QString(), this);
    // The rows are stored: a list that cannot be read says so, and the window still closes, so
    // they cannot be stored a second time.
    try {
        if (Loaders::FillCustomerGrid) Loaders::FillCustomerGrid(SqlFilter());
    } catch (const DbError& e) {
        Msg::box(Db::readFailureMessage(e), Msg::Critical, QString(), this);
    } catch (const std::exception& e) {
        Msg::box(ErrorText(e), Msg::Critical, QString(), this);
    }
    unsetCursor();
    accept();
}

QString frmInport::sameFile(const QString& path)
{
    const QString real = QFileInfo(path.trimmed()).canonicalFilePath();
    return real.isEmpty() ? path.trimmed() : real;
}

void frmInport::backToRest()
{
    m_importing = false;
    unsetCursor();
    Label4->clear();
    Command1->setEnabled(true);
}

void frmInport::Label3_Click()
{
    // A desktop says nothing when a file is missing or nothing opens it: the message names
    // where the sample was looked for, or where it is.
    const QString path = SamplePath();
    const QString shown = QDir::toNativeSeparators(path);
    if (!QFileInfo(path).isFile()) {
        Msg::box(QStringLiteral("找不到范例文件：%1\n运行 tkw --setup 可补上范例文件。").arg(shown), Msg::Critical, QString(), this);
        return;
    }
    setCursor(Qt::WaitCursor);
    // The desktop's opener may answer only after a while that nothing opens the file.
    Msg::open(path, this, [this, shown] {
        unsetCursor();
        Msg::box(QStringLiteral("无法打开范例文件：%1\n请用电子表格程序打开它。").arg(shown), Msg::Information, QString(), this);
    });
    unsetCursor();
}

void frmInport::reject()
{
    if (m_importing) {
        m_cancel = true;
        return;
    }
    QDialog::reject();
}

void frmInport::closeEvent(QCloseEvent* e)
{
    if (m_importing) {
        m_cancel = true;
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

bool frmInport::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Label3 && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        RunCommand(this, [this] { Label3_Click(); });
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void OpenCustomerImport()
{
    frmInport dlg(frmMain::instance());
    CommandHooks::execModal(&dlg);
}
