#include "TkwApplication.h"
#include "RunCommand.h"
#include "MsgService.h"
#include "ScreenFit.h"

#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

TkwApplication::TkwApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("TKW"));
    setQuitOnLastWindowClosed(false);
    LoadQtTranslations(QLocale::system());
    Msg::fitFileDialogs();
    ScreenFit::install();
}

namespace {
bool install(const QLocale& locale, const QString& name, const QString& folder)
{
    auto* translator = new QTranslator(qApp);
    if (translator->load(locale, name, QStringLiteral("_"), folder) && QCoreApplication::installTranslator(translator))
        return true;
    delete translator;
    return false;
}
}

bool LoadQtTranslations(const QLocale& locale)
{
    // The "qt" catalogue pulls in qtbase, which holds the texts of Qt's dialogs; the program's
    // own catalogue adds the few that one lacks (the file dialog's "Folder").
    if (!install(locale, QStringLiteral("qt"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) return false;
    install(locale, QStringLiteral("tkw"), QStringLiteral(":/translations"));
    return true;
}

bool TkwApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ReportError(ErrorText(e));
    }
    return false;
}

void ReportError(const QString& message)
{
    Msg::box(message, Msg::Critical);
}
