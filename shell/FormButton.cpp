/*
 * Makes a named push button with auto-default off, so Enter pressed elsewhere never triggers it.
 */
#include "FormButton.h"

#include <QPushButton>

namespace Forms {

QPushButton* button(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

}
