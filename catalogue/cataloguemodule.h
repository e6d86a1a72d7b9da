#pragma once

class MirvoProgram;

// The catalogue's entry point, called once after the program started: hands the shared
// connection to the list frames and registers the catalogue's windows and record sheets in
// the window registry.
void registerCatalogue(MirvoProgram &program);
