#pragma once
// The loops that boxes, dialogs and menus run on the window's thread while they wait for the person
// (QDialog::exec, QMenu::exec, the boxes and file choosers of app/common/dialogs.h). While one runs, the code
// that opened it is still on the stack, and so is the window it belongs to: no window may be freed then. The
// end of the program therefore ends those loops first and waits until control is back in the program's own
// event loop.

namespace sorvane {

// True while a box, a dialog or a menu runs a loop on this thread inside the program's own event loop.
bool InNestedLoop();

// Ends the loop of every box, dialog and menu that is open: a menu closes, a dialog is rejected (a box is
// answered as Cancel), also one that refuses to be closed by the person. Each loop returns once control is
// back in it; the code that opened it then goes on as after a Cancel.
void EndNestedLoops();

}  // namespace sorvane
