/*
 * Collects a response's whole text, splits it into records and shows each in a modal window,
 * through the given popup or showNoticePopup; field 2 becomes a link, opened through Msg::open,
 * only when it is an http or https address with a host.
 */
#include "WebNotice.h"
#include "Mod_Main.h"
#include "MsgService.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTextStream>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// Characters, not bytes: QTextStream::read counts decoded characters.
constexpr int ChunkChars = 1024;

// Strict parsing and a required host keep relative text, file addresses and other schemes out of
// links; they are shown as plain text.
bool isWebAddress(const QString& s)
{
    const QUrl u(s.trimmed(), QUrl::StrictMode);
    return u.isValid() && (u.scheme() == QLatin1String("http") || u.scheme() == QLatin1String("https"))
           && !u.host().isEmpty();
}
}

QString WebNotice::readResponse(QIODevice* device, int* pieces)
{
    if (pieces) *pieces = 0;
    if (!device) return QString();
    // A text stream decodes across piece boundaries, so no character is split.
    QTextStream in(device);
    QString text;
    for (;;) {
        const QString piece = in.read(ChunkChars);
        if (piece.isEmpty()) break;
        text += piece;
        if (pieces) ++*pieces;
    }
    return text;
}

void WebNotice::handleNotice(const QString& text, QWidget* owner, const Popup& popup)
{
    if (text.isEmpty() || !text.contains(QStringLiteral("success"))) return;
    const QStringList records = text.split(QStringLiteral("◆◆"));
    // Starts at 1 because what comes before the first marker is not a record. For "ok
    // success◆◆T◇◇M◇◇D" the records are "ok success" and "T◇◇M◇◇D", so one pop-up is shown, titled
    // T.
    for (qsizetype i = 1; i < records.size(); ++i) {
        const QStringList f = records.at(i).split(QStringLiteral("◇◇"));
        if (f.size() < 3) continue;   // a short record cannot fill the pop-up
        // The 0 and 102 are passed on unchanged; showNoticePopup ignores them.
        const QString answer = popup ? popup(owner, f.at(0), f.at(1), f.at(2), 0, 102)
                                     : showNoticePopup(owner, f.at(0), f.at(1), f.at(2), 0, 102);
        if (!answer.isEmpty()) Msg::box(answer, Msg::OkOnly, QString(), owner);
    }
}

QString WebNotice::showNoticePopup(QWidget* owner, const QString& f0, const QString& f1, const QString& f2, int, int)
{
    QDialog dlg(owner);
    dlg.setObjectName(QStringLiteral("NoticePopup"));
    dlg.setWindowTitle(f0);
    dlg.setModal(true);

    auto* message = new QLabel(f1, &dlg);
    message->setObjectName(QStringLiteral("Message"));
    message->setWordWrap(true);
    message->setTextFormat(Qt::PlainText);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* detail = new QLabel(&dlg);
    detail->setObjectName(QStringLiteral("Detail"));
    detail->setWordWrap(true);
    // The label does not open links itself; the linkActivated handler passes the address to
    // Msg::open.
    detail->setOpenExternalLinks(false);
    if (isWebAddress(f2)) {
        const QString url = f2.trimmed();
        detail->setTextFormat(Qt::RichText);
        // Escaping keeps quotes and angle brackets in the address from ending the attribute or the
        // tag.
        detail->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(url.toHtmlEscaped(), url.toHtmlEscaped()));
        detail->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        QObject::connect(detail, &QLabel::linkActivated, &dlg, [url] { Msg::open(url); });
    } else {
        detail->setTextFormat(Qt::PlainText);
        detail->setText(f2);
        detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    // An empty field 2 hides the label, so it takes no room in the height computed below.
    detail->setVisible(!f2.isEmpty());

    auto* buttons = new QDialogButtonBox(&dlg);
    QPushButton* ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("Command1"));
    ok->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);

    auto* layout = new QVBoxLayout(&dlg);
    layout->setContentsMargins(18, 16, 18, 12);
    layout->setSpacing(10);
    layout->addWidget(message);
    layout->addWidget(detail);
    layout->addWidget(buttons);

    // Word-wrapped labels: the height follows the width.
    const int width = 380;
    // With wrapped labels the layout reports the height their lines need at 380 wide; otherwise
    // its size hint is used.
    const int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->sizeHint().height();
    dlg.resize(width, height);
    dlg.exec();
    return QString();
}

// The address is read at each call, so one set after start-up is the one opened.
void WebNotice::openHomePage()
{
    // Start-up sets the address; before that the maker's site is the home page.
    Msg::open(HomePageUrl.isEmpty() ? MakerSite::home() : HomePageUrl);
}
