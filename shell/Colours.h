#pragma once
#include <QColor>

// The program's two blues, shared by its windows and the captioned panel.
namespace Colours {
inline const QColor Window(129, 169, 226);   // window backdrop, command bar, around the panels
inline const QColor Panel(184, 211, 241);    // button panels and strips
}
