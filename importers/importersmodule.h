#pragma once

class MirvoProgram;

// The importers' entry point, called once the program has started: registers the importers'
// windows in the window registry, so that the main window's commands open them.
void registerImporters(MirvoProgram &program);
