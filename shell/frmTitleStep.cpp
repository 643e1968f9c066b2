/*
 * A modal dialog that edits the two title lines of a print preview. The constructor copies
 * strReportTitle1 and strReportTitle2 into the two line edits. OK writes them back, repaints the
 * preview widget and accepts. Cancel rejects and leaves the preview unchanged.
 */
#include "frmTitleStep.h"
#include "frmVSPrintReport.h"

#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewWidget>
#include <QPushButton>

// The preview is the parent so the dialog stays over it. m_preview is a QPointer, so it turns null
// if the preview is destroyed, and both guards then skip it.
frmTitleStep::frmTitleStep(frmVSPrintReport* preview) : QDialog(preview), m_preview(preview)
{
    setObjectName(QStringLiteral("frmTitleStep"));
    setWindowTitle(QStringLiteral("标题设置 "));
    setFixedSize(420, 150);

    Label1 = new QLabel(QStringLiteral("设置主标题"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Label2 = new QLabel(QStringLiteral("设置副标题"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Text2 = new QLineEdit(this);
    Text2->setObjectName(QStringLiteral("Text2"));
    Command1 = new QPushButton(QStringLiteral("确定(&O)"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command2 = new QPushButton(QStringLiteral("取消(&C)"), this);
    Command2->setObjectName(QStringLiteral("Command2"));

    Label1->setGeometry(20, 22, 80, 24);
    Text1->setGeometry(100, 22, 300, 24);
    Label2->setGeometry(20, 58, 80, 24);
    Text2->setGeometry(100, 58, 300, 24);
    Command1->setGeometry(220, 104, 84, 28);
    Command2->setGeometry(316, 104, 84, 28);
    // Enter accepts the titles.
    Command1->setDefault(true);

    connect(Command1, &QPushButton::clicked, this, &frmTitleStep::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &QDialog::reject);

    if (m_preview) {
        Text1->setText(m_preview->strReportTitle1);
        Text2->setText(m_preview->strReportTitle2);
    }
}

void frmTitleStep::Command1_Click()
{
    if (m_preview) {
        m_preview->strReportTitle1 = Text1->text();
        m_preview->strReportTitle2 = Text2->text();
        // This only repaints; frmVSPrintReport::CurtButton6_Click rebuilds the document through
        // Form_Activate after exec returns.
        m_preview->vp->update();
    }
    // The dialog accepts even when the preview is gone and nothing was written.
    accept();
}
