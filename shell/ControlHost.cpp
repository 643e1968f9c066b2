/*
 * Finds and caches the factory that supplies a class identifier, then asks it for the widget.
 * findFactory scans the program's directory only when the cache lacks the identifier.
 */
#include "ControlHost.h"

#include "PanelFactory.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QJsonArray>
#include <QLibrary>
#include <QPluginLoader>
#include <QWidget>

namespace {

// Factories found so far, by class identifier; a loaded library stays loaded for the run.
QHash<QString, ControlFactory*>& factories()
{
    static QHash<QString, ControlFactory*> map;
    return map;
}

bool names(const QPluginLoader& loader, const QString& classId)
{
    const QJsonArray ids = loader.metaData().value(QStringLiteral("MetaData")).toObject()
                               .value(QStringLiteral("classIds")).toArray();
    return ids.contains(classId);
}

// Files are tried in name order, and the first library whose metadata lists the identifier wins.
// Only a found factory is cached, so an identifier that no library supplies is searched for again
// on every call.
ControlFactory* findFactory(const QString& classId, QString* error)
{
    if (ControlFactory* f = factories().value(classId)) return f;
    const QDir dir(QCoreApplication::applicationDirPath());
    for (const QString& file : dir.entryList(QDir::Files, QDir::Name)) {
        const QString path = dir.filePath(file);
        if (!QLibrary::isLibrary(path)) continue;
        QPluginLoader loader(path);
        if (!names(loader, classId)) continue;   // reads the metadata only
        auto* factory = qobject_cast<ControlFactory*>(loader.instance());
        // A library that names the class but fails to load ends the search at once with the
        // loader's message; later files are not tried.
        if (!factory) {
            if (error) *error = loader.errorString();
            return nullptr;
        }
        factories().insert(classId, factory);
        return factory;
    }
    if (error) *error = QStringLiteral("在 %1 中找不到提供 %2 的控件库。").arg(QDir::toNativeSeparators(dir.path()), classId);
    return nullptr;
}

} // namespace

QWidget* ControlHost::create(const QString& classId, QWidget* parent, QString* error)
{
    ControlFactory* factory = findFactory(classId, error);
    if (!factory) return nullptr;
    QWidget* w = factory->create(classId, parent);
    if (!w && error) *error = QStringLiteral("控件库不能创建 %1。").arg(classId);
    return w;
}
