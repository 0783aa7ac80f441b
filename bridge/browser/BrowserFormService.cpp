/*
 * Keeps the program's single browser window in the shared BrowserForm pointer: Prepare makes it
 * when absent and hands it the caller's values, and ShowModal runs it modally over the caller and
 * then frees it. FShowing marks a running modal loop, so that Free and the destructor leave the
 * window alone until exec returns.
 */
#include "bridge/browser/BrowserFormService.h"
#include "bridge/browser/BrowserForm.h"
#include "core/ui/DialogRoutines.h"
#include "core/ui/ModalResults.h"

namespace qm {

TBrowserFormService::~TBrowserFormService()
{
    if (BrowserForm && !FShowing)
        delete BrowserForm.data();
}

bool TBrowserFormService::Exists() const { return !BrowserForm.isNull(); }

TBrowserForm* TBrowserFormService::Form() const { return BrowserForm.data(); }

void TBrowserFormService::Prepare(const TBrowserValues& values)
{
    if (!BrowserForm)
        BrowserForm = new TBrowserForm; // the shared window
    BrowserForm->SetValues(values);
}

TBrowserValues TBrowserFormService::Values() const { return BrowserForm ? BrowserForm->Values() : TBrowserValues(); }

int TBrowserFormService::ShowModal(QWidget* caller)
{
    // Without a prior Prepare there is no window, so the result is mrNone.
    if (!BrowserForm)
        return mrNone;
    if (caller)
        BrowserForm->move(caller->pos());
    QPointer<TBrowserForm> form = BrowserForm;
    FShowing = true;
    const int result = form->exec();
    FShowing = false;
    // The window is freed after each showing, so the next showing needs Prepare again.
    Free();
    return result;
}

void TBrowserFormService::Free()
{
    if (BrowserForm && !FShowing) // never from under its own modal showing
        FreeForm(BrowserForm);
}

bool TBrowserFormService::IsKeyboardShown() const { return BrowserForm && BrowserForm->IsKeyboardShown(); }

} // namespace qm
