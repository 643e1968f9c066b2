#include "MsgService.h"
#include "Mod_Main.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace {
Msg::Responder& responder()
{
    static Msg::Responder r;
    return r;
}

QString titleOr(const QString& t) { return t.isEmpty() ? AppTitle : t; }
}

void Msg::setResponder(Responder r) { responder() = std::move(r); }
bool Msg::hasResponder() { return bool(responder()); }

int Msg::box(const QString& text, int style, const QString& title, QWidget* parent)
{
    if (responder()) {
        Request rq;
        rq.kind = Kind::MessageBox;
        rq.text = text;
        rq.style = style;
        rq.title = titleOr(title);
        return responder()(rq).answer;
    }
    QMessageBox mb(parent ? parent : QApplication::activeWindow());
    mb.setWindowTitle(titleOr(title));
    mb.setText(text);
    switch (style & 0x70) {
    case Critical: mb.setIcon(QMessageBox::Critical); break;
    case Question: mb.setIcon(QMessageBox::Question); break;
    case Exclamation: mb.setIcon(QMessageBox::Warning); break;
    case Information: mb.setIcon(QMessageBox::Information); break;
    default: break;
    }
    QList<QPair<QAbstractButton*, int>> buttons;
    auto add = [&](const QString& caption, QMessageBox::ButtonRole role, int answer) {
        buttons.append({mb.addButton(caption, role), answer});
    };
    switch (style & 0x7) {
    case OkCancel: add(QStringLiteral("确定"), QMessageBox::AcceptRole, Ok); add(QStringLiteral("取消"), QMessageBox::RejectRole, Cancel); break;
    case YesNoCancel:
        add(QStringLiteral("是(&Y)"), QMessageBox::YesRole, Yes); add(QStringLiteral("否(&N)"), QMessageBox::NoRole, No);
        add(QStringLiteral("取消"), QMessageBox::RejectRole, Cancel); break;
    case YesNo: add(QStringLiteral("是(&Y)"), QMessageBox::YesRole, Yes); add(QStringLiteral("否(&N)"), QMessageBox::NoRole, No); break;
    default: add(QStringLiteral("确定"), QMessageBox::AcceptRole, Ok); break;
    }
    const int def = (style & DefaultButton2) ? 1 : 0;
    if (def < buttons.size()) mb.setDefaultButton(qobject_cast<QPushButton*>(buttons[def].first));
    mb.setEscapeButton(buttons.last().first);
    mb.exec();
    for (const auto& b : buttons)
        if (mb.clickedButton() == b.first) return b.second;
    return buttons.last().second;
}

QString Msg::input(const QString& prompt, const QString& title, const QString& defaultText, bool* ok, QWidget* parent)
{
    if (responder()) {
        Request rq;
        rq.kind = Kind::InputBox;
        rq.text = prompt;
        rq.title = titleOr(title);
        rq.defaultText = defaultText;
        const Reply r = responder()(rq);
        if (ok) *ok = r.accepted;
        return r.accepted ? r.text : QString();
    }
    QInputDialog dlg(parent ? parent : QApplication::activeWindow());
    dlg.setWindowTitle(titleOr(title));
    dlg.setLabelText(prompt);
    dlg.setTextValue(defaultText);
    dlg.setOkButtonText(QStringLiteral("确定"));
    dlg.setCancelButtonText(QStringLiteral("取消"));
    const bool accepted = dlg.exec() == QDialog::Accepted;
    if (ok) *ok = accepted;
    return accepted ? dlg.textValue() : QString();
}

namespace {
QString fileRequest(Msg::Kind kind, const QString& filter, const QString& caption, QWidget* parent)
{
    if (responder()) {
        Msg::Request rq;
        rq.kind = kind;
        rq.text = caption;
        rq.filter = filter;
        const Msg::Reply r = responder()(rq);
        return r.accepted ? r.text : QString();
    }
    // Filters arrive in the old "description|pattern" form.
    QString qtFilter = filter;
    const QStringList parts = filter.split(QLatin1Char('|'));
    if (parts.size() >= 2) {
        QStringList out;
        for (int i = 0; i + 1 < parts.size(); i += 2) out << QStringLiteral("%1 (%2)").arg(parts[i], QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')));
        qtFilter = out.join(QLatin1String(";;"));
    }
    QWidget* p = parent ? parent : QApplication::activeWindow();
    switch (kind) {
    case Msg::Kind::SaveFile: return QFileDialog::getSaveFileName(p, caption, QString(), qtFilter);
    case Msg::Kind::OpenFile: return QFileDialog::getOpenFileName(p, caption, QString(), qtFilter);
    default: return QFileDialog::getExistingDirectory(p, caption);
    }
}
}

QString Msg::saveFile(const QString& filter, const QString& caption, QWidget* parent)
{ return fileRequest(Kind::SaveFile, filter, caption, parent); }
QString Msg::openFile(const QString& filter, const QString& caption, QWidget* parent)
{ return fileRequest(Kind::OpenFile, filter, caption, parent); }
QString Msg::folder(const QString& caption, QWidget* parent)
{ return fileRequest(Kind::Folder, QString(), caption, parent); }

bool Msg::open(const QString& pathOrUrl)
{
    if (responder()) {
        Request rq;
        rq.kind = Kind::OpenUrl;
        rq.text = pathOrUrl;
        return responder()(rq).accepted;
    }
    const QUrl url = pathOrUrl.contains(QLatin1String("://")) ? QUrl(pathOrUrl) : QUrl::fromLocalFile(pathOrUrl);
    return QDesktopServices::openUrl(url);
}
