#include "TkwApplication.h"
#include "RunCommand.h"
#include "MsgService.h"

#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

TkwApplication::TkwApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("TKW"));
    setQuitOnLastWindowClosed(false);
    LoadQtTranslations(QLocale::system());
}

bool LoadQtTranslations(const QLocale& locale)
{
    // The "qt" catalogue pulls in qtbase, which holds the texts of Qt's dialogs.
    auto* translator = new QTranslator(qApp);
    if (translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        && QCoreApplication::installTranslator(translator))
        return true;
    delete translator;
    return false;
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
