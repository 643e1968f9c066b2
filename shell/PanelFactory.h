#pragma once
#include <QString>
#include <QtPlugin>

class QWidget;

// The interface a control library exports: it creates controls by their class identifier
// (for the captioned panel "Trimbox.UserControl1"). A created control exposes its
// properties as Qt properties ("Font", "Caption") and, for its saved state, the invokable
// methods `QVariantMap writeProperties() const` and `void readProperties(const QVariantMap&)`.
class ControlFactory {
public:
    virtual ~ControlFactory() = default;
    virtual QStringList classIds() const = 0;
    // nullptr for an unknown identifier.
    virtual QWidget* create(const QString& classId, QWidget* parent) = 0;
};

#define ControlFactory_iid "org.tkw.ControlFactory/1.0"
Q_DECLARE_INTERFACE(ControlFactory, ControlFactory_iid)
