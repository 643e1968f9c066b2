#pragma once

// Some windows are designed larger than a small screen (the main window 1100×720, the print
// preview 1000×720). No window opens larger than the free area of the screen it opens on (the
// screen less its panels): it opens at the size that area holds, and the user can still make
// it larger. A window the program placed itself is kept inside that area.
namespace ScreenFit {

// Every window and dialog the application shows from now on, Qt's own ones too, is fitted
// each time it is shown.
void install();

}
