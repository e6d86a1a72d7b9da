#pragma once

#include "statements/tscpp_declaretitles.h"

class MirvoProgram;

namespace db {
class Connection;
}

// The entry point of the statements and declarations: registers their windows in the
// window registry once the program has started.
void registerStatements(MirvoProgram &program);

// Registers the exports window "TFExports" over the connection; its factory reads the tag to
// export from the context's value "idtag". The window is a dialog: whoever creates it through
// the registry shows it modally (exec) and deletes it.
void registerExportsWindow(db::Connection &connection,
                           const TScpp_DeclareTitles::Settings &settings);
