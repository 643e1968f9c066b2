#pragma once
#include <QObject>

#include "PanelFactory.h"

// The library's entry point: the host finds it by the class identifier in trimbox.json.
class TrimboxFactory : public QObject, public ControlFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ControlFactory_iid FILE "trimbox.json")
    Q_INTERFACES(ControlFactory)

public:
    QStringList classIds() const override;
    QWidget* create(const QString& classId, QWidget* parent) override;
};
