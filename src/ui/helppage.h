#pragma once
// The program's own short help, for a collection folder without its Help.htm.
#include <QString>

namespace morvessa {

// A page (HTML) on the queries and keys of the main window.
QString builtInHelpPage();

} // namespace morvessa
