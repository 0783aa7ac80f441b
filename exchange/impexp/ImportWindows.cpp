/*
 * Puts the destination import's progress, messages and questions on the program's shared windows,
 * creating the shared progress window only when none exists.
 */
#include "exchange/impexp/ImportWindows.h"

#include "core/ui/DialogRoutines.h"
#include "core/ui/ModalResults.h"
#include "core/ui/ProgressForm.h"
#include "core/ui/ScreenRoutines.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>

namespace qm {

TImportWindows::~TImportWindows() { CloseProgress(); }

void TImportWindows::SetProgress(const QString& label, int percent)
{
    if (!ProgressForm) {
        ProgressForm = new TProgressForm();
        // Records that this object made the progress window, so CloseProgress frees only its own
        // window and leaves one opened by other code alone.
        FMadeProgress = true;
    }
    ProgressForm->ProgressLabel()->setText(label);
    // The range is set on every call because the progress window is shared and other code may have
    // left another range on it.
    ProgressForm->ProgressBar()->setRange(0, 100);
    ProgressForm->ProgressBar()->setValue(percent);
    if (!ProgressForm->isVisible())
        ProgressForm->show();
}

void TImportWindows::CloseProgress()
{
    if (FMadeProgress && ProgressForm)
        FreeForm(ProgressForm);
    FMadeProgress = false;
}

void TImportWindows::ProcessEvents()
{
    // Repaints only: a click must not start a second command meanwhile.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TImportWindows::ShowMessage(const QString& text) { ShowPlainMessage(text); }

bool TImportWindows::ConfirmAddressChange(const QString& question)
{
    // Any answer other than mrYes, closing the box included, counts as a refusal.
    return ShowDialogYesNo({}, FOwner, question, {}) == mrYes;
}

} // namespace qm
