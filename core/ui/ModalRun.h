#pragma once

class QDialog;

namespace qm {

// Runs a window modally (application-modal, as QDialog::exec does) until it
// is answered: done(), accept(), reject(), a button of a message box, its
// close button or Escape. Unlike QDialog::exec, hiding the window does not
// end the run: the lock hides every window of the program while it stands
// and shows them again once the vault is unlocked, and a window that waited
// for an answer before the lock still waits for it afterwards. The window
// takes the lock key (F12) as every window of the program does. Gives the
// window's result; Rejected when the window was deleted meanwhile.
int RunModal(QDialog& dialog);

} // namespace qm
