/*
 * Shows the import/export window modally from the global ImpExpForm for a caller, hiding the
 * caller meanwhile and showing it again unless the result is mrAbort or the program is ending.
 */
#include "exchange/impexp/ImpExpFormWindow.h"

#include "core/ProgramExit.h"
#include "core/ui/DialogRoutines.h"
#include "core/ui/ModalResults.h"
#include "exchange/impexp/ImpExpForm.h"

namespace qm {

int TImpExpFormWindow::Show(QWidget* caller)
{
    auto* opener = qobject_cast<TBaseForm*>(caller);
    if (opener)
        opener->HideOnTimer();
    FreeForm(ImpExpForm);
    ImpExpForm = new TImpExpForm();
    const int result = ImpExpForm->exec();
    FreeForm(ImpExpForm);
    if (opener) {
        opener->CancelHideOnTimer();
        if (result != mrAbort && !IsProgramExiting())
            opener->show();
    }
    return result;
}

} // namespace qm
