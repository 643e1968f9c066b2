#pragma once
#include <QIcon>

// The program's own pictures, drawn in code: the program icon (window and notification
// area), the command bar's tools and the two image lists of the main window.
namespace ProgramImages {

QIcon programIcon();
// Navigation tree (ImageList1): 1 contract kind, 3 folder, 4 user, 5 list, 9 customers,
// 10 console. A null icon for any other index.
QIcon treeImage(int index);
// Icon pages (ImageList2), large: 1 folder, 2 user, 5 list. A null icon otherwise.
QIcon pageImage(int index);
// The command bar's tools ("Tool8", ...), drawn at 32 by 32; a blank icon for a tool without one.
QIcon toolIcon(const QString& name);

}
