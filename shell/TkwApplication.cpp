#include "TkwApplication.h"
#include "Db.h"
#include "MsgService.h"

#include <QFont>

TkwApplication::TkwApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("TKW"));
    setQuitOnLastWindowClosed(false);
}

bool TkwApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const DbError& e) {
        ReportError(e.message());
    } catch (const std::exception& e) {
        ReportError(QString::fromStdString(e.what()));
    }
    return false;
}

void ReportError(const QString& message)
{
    Msg::box(message, Msg::Critical);
}
