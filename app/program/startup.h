#pragma once
// The program: one reader per user; a later start hands its first argument to the running reader and ends.
// The first start builds the desktop and the main window in that order, opens the command line's books and
// runs until the main window ends it.

namespace sorvane {

// Returns the program's exit code.
int RunReader(int argc, char** argv);

}  // namespace sorvane
