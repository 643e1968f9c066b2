#include "MsgService.h"
#include "Mod_Main.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <QTreeView>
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
    // A message often quotes a file's name, a cell or a server's answer: never markup.
    mb.setTextFormat(Qt::PlainText);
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
    if (auto* label = dlg.findChild<QLabel*>()) label->setTextFormat(Qt::PlainText);
    dlg.setTextValue(defaultText);
    dlg.setOkButtonText(QStringLiteral("确定"));
    dlg.setCancelButtonText(QStringLiteral("取消"));
    const bool accepted = dlg.exec() == QDialog::Accepted;
    if (ok) *ok = accepted;
    return accepted ? dlg.textValue() : QString();
}

namespace {
// The extension of a filter's first plain pattern ("*.xls" gives "xls"), or "".
QString firstPlainExtension(const QString& patterns)
{
    static const QRegularExpression plain(QStringLiteral("^\\*\\.([A-Za-z0-9_]+)$"));
    for (const QString& p : patterns.split(QRegularExpression(QStringLiteral("[;\\s]+")), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = plain.match(p);
        if (m.hasMatch()) return m.captured(1);
    }
    return QString();
}
}

QString Msg::withFilterExtension(const QString& path, const QString& patterns)
{
    if (path.isEmpty()) return path;
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    QString name = path.mid(slash + 1);
    // "report." is a name without an extension, not one with an empty extension.
    while (name.endsWith(QLatin1Char('.'))) name.chop(1);
    if (name.isEmpty() || name.contains(QLatin1Char('.'))) return path;
    const QString ext = firstPlainExtension(patterns);
    return ext.isEmpty() ? path : path.left(slash + 1) + name + QLatin1Char('.') + ext;
}

namespace {
// Filters arrive in the old "description|pattern|description|pattern" form.
struct FilterPair {
    QString description;
    QString patterns;
    QString qt() const { return QStringLiteral("%1 (%2)").arg(description, QString(patterns).replace(QLatin1Char(';'), QLatin1Char(' '))); }
};

QList<FilterPair> filterPairs(const QString& filter)
{
    QList<FilterPair> out;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (int i = 0; i + 1 < parts.size(); i += 2) out.append({parts[i], parts[i + 1]});
    return out;
}

// Qt sizes the detail view's size, type and date columns for short English texts, so Chinese
// types and dates are cut: each of them widens to what it shows once the folder's entries
// (and their details, which come later) are in.
void fitDetailColumns(QFileDialog& dlg)
{
    auto* view = dlg.findChild<QTreeView*>(QStringLiteral("treeView"));
    auto* model = dlg.findChild<QFileSystemModel*>();
    if (!view || !model) return;
    auto* later = new QTimer(&dlg);
    later->setSingleShot(true);
    QObject::connect(later, &QTimer::timeout, view, [view] {
        QHeaderView* header = view->header();
        for (int c = 1; c < header->count(); ++c) {
            // The tree view's own hint is protected; the item view's is the same, virtual.
            const int needed = qMax(header->sectionSizeHint(c), static_cast<QAbstractItemView*>(view)->sizeHintForColumn(c));
            if (header->sectionSize(c) < needed) header->resizeSection(c, needed);
        }
    });
    auto fit = [later] { later->start(0); };
    QObject::connect(model, &QFileSystemModel::directoryLoaded, later, fit);
    QObject::connect(model, &QAbstractItemModel::rowsInserted, later, fit);
    QObject::connect(model, &QAbstractItemModel::dataChanged, later, fit);
    QObject::connect(model, &QAbstractItemModel::layoutChanged, later, fit);
    fit();
}

// Watches for file dialogs being shown, the program's and those Qt opens itself.
class FileDialogWatch : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Show) {
            auto* dlg = qobject_cast<QFileDialog*>(watched);
            if (dlg && !dlg->property(Fitted).toBool()) {
                dlg->setProperty(Fitted, true);
                fitDetailColumns(*dlg);
            }
        }
        return false;
    }

private:
    static constexpr const char* Fitted = "tkwColumnsFitted";
};

// The folder a dialog opens in: the one named, the folder of a file named, or the nearest
// folder above them that is there.
QString startFolder(const QString& startIn)
{
    if (startIn.trimmed().isEmpty()) return QString();
    const QFileInfo at(QDir::fromNativeSeparators(startIn.trimmed()));
    QString path = at.isDir() ? at.absoluteFilePath() : at.absolutePath();
    while (!QFileInfo(path).isDir()) {
        const QString up = QFileInfo(path).absolutePath();
        if (up == path) break;
        path = up;
    }
    return QDir::cleanPath(path);
}

QString fileRequest(Msg::Kind kind, const QString& filter, const QString& caption, QWidget* parent,
                    const QString& startIn)
{
    const QList<FilterPair> pairs = filterPairs(filter);
    const QString dir = startFolder(startIn);
    if (responder()) {
        Msg::Request rq;
        rq.kind = kind;
        rq.text = caption;
        rq.filter = filter;
        rq.dir = dir;
        const Msg::Reply r = responder()(rq);
        if (!r.accepted) return QString();
        // A scripted answer stands for a name typed with the first filter chosen.
        if (kind == Msg::Kind::SaveFile && !pairs.isEmpty()) return Msg::withFilterExtension(r.text, pairs.first().patterns);
        return r.text;
    }
    QStringList qtFilters;
    for (const FilterPair& f : pairs) qtFilters << f.qt();
    if (qtFilters.isEmpty() && !filter.isEmpty()) qtFilters << filter;
    QWidget* p = parent ? parent : QApplication::activeWindow();
    QFileDialog dlg(p, caption, dir, qtFilters.join(QLatin1String(";;")));
    if (kind == Msg::Kind::Folder) {
        dlg.setFileMode(QFileDialog::Directory);
        dlg.setOption(QFileDialog::ShowDirsOnly);
        return dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty() ? dlg.selectedFiles().constFirst() : QString();
    }
    dlg.setFileMode(kind == Msg::Kind::SaveFile ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dlg.setAcceptMode(kind == Msg::Kind::SaveFile ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // The patterns of a filter as the dialog shows it: "Excel文档 (*.xls)" gives "*.xls".
    auto patternsOf = [](const QString& qtFilter) {
        static const QRegularExpression inParens(QStringLiteral("\\(([^()]*)\\)\\s*$"));
        const QRegularExpressionMatch m = inParens.match(qtFilter);
        return m.hasMatch() ? m.captured(1) : qtFilter;
    };
    if (kind == Msg::Kind::SaveFile) {
        // The dialog adds the extension itself, so its question about replacing a file is
        // asked for the name that is really written.
        auto suffixFor = [patternsOf](const QString& qtFilter) { return firstPlainExtension(patternsOf(qtFilter)); };
        dlg.setDefaultSuffix(suffixFor(dlg.selectedNameFilter()));
        QObject::connect(&dlg, &QFileDialog::filterSelected, &dlg,
                         [&dlg, suffixFor](const QString& f) { dlg.setDefaultSuffix(suffixFor(f)); });
    }
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return QString();
    const QString chosen = dlg.selectedFiles().constFirst();
    return kind == Msg::Kind::SaveFile ? Msg::withFilterExtension(chosen, patternsOf(dlg.selectedNameFilter())) : chosen;
}
}

void Msg::fitFileDialogs()
{
    static QPointer<FileDialogWatch> watch;
    if (watch || !qApp) return;
    watch = new FileDialogWatch(qApp);
    qApp->installEventFilter(watch);
}

QString Msg::saveFile(const QString& filter, const QString& caption, QWidget* parent, const QString& startIn)
{ return fileRequest(Kind::SaveFile, filter, caption, parent, startIn); }
QString Msg::openFile(const QString& filter, const QString& caption, QWidget* parent, const QString& startIn)
{ return fileRequest(Kind::OpenFile, filter, caption, parent, startIn); }
QString Msg::folder(const QString& caption, QWidget* parent, const QString& startIn)
{ return fileRequest(Kind::Folder, QString(), caption, parent, startIn); }

void Msg::open(const QString& pathOrUrl, QObject* context, const std::function<void()>& failed)
{
    if (responder()) {
        Request rq;
        rq.kind = Kind::OpenUrl;
        rq.text = pathOrUrl;
        const Reply r = responder()(rq);
        if (!r.real) {
            if (!r.accepted && failed) failed();
            return;
        }
    }
    const bool address = pathOrUrl.contains(QLatin1String("://"));
    const QUrl url = address ? QUrl(pathOrUrl) : QUrl::fromLocalFile(pathOrUrl);
    // Qt starts the opener and forgets it: the program starts it itself. An absolute path or an
    // address with its scheme never reads as one of the opener's options.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        if (!QDesktopServices::openUrl(url) && failed) failed();
        return;
    }
    // The opener's exit status is all that a desktop without a program for the file says. What
    // it starts runs on; the opener itself is not waited for.
    const QString target = address ? QString::fromLatin1(url.toEncoded()) : QFileInfo(pathOrUrl).absoluteFilePath();
    auto* run = new QProcess(qApp);
    run->setProgram(opener);
    run->setArguments({target});
    run->setStandardInputFile(QProcess::nullDevice());
    run->setProcessChannelMode(QProcess::ForwardedChannels);
    const QPointer<QObject> watched(context);
    const bool toldAnyway = context == nullptr;
    auto tell = [watched, toldAnyway, failed] {
        if (failed && (watched || toldAnyway)) failed();
    };
    QObject::connect(run, &QProcess::finished, run, [run, tell](int code, QProcess::ExitStatus status) {
        run->deleteLater();
        if (status != QProcess::NormalExit || code != 0) tell();
    });
    QObject::connect(run, &QProcess::errorOccurred, run, [run, tell](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;
        run->deleteLater();
        tell();
    });
    run->start();
}
