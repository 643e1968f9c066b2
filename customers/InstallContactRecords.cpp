#include "Install.h"

// Installs this part's loaders, editors, panel buttons and command-bar dialogs.
void installContactRecords()
{
}
