#pragma once
#include <QString>

class QWidget;

// Creates controls of the control libraries that lie beside the program, by class
// identifier (the captioned panel: "Trimbox.UserControl1"). A library is chosen by the
// "classIds" of its metadata, so only the library that supplies the class is loaded.
namespace ControlHost {

// The new control, or nullptr with *error set when no library supplies the class or the
// library cannot be loaded.
QWidget* create(const QString& classId, QWidget* parent, QString* error = nullptr);

}
