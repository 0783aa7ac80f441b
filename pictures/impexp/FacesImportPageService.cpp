#include "pictures/impexp/FacesImportPageService.h"
#include "challenge/ChallengeModel.h"
#include "challenge/library/LibraryManager.h"
#include "pictures/faces/BaseMainForm.h"
#include "pictures/faces/FacesWindowService.h"
#include "pictures/impexp/ImpExpPage.h"

namespace qm {

void TFacesImportPageService::PrepareForSyncedPictures() { TFacesWindowService::Window().SetAddTabPrepared(true); }

void TFacesImportPageService::ShowSyncedPictures(bool lookAlikes)
{
    TBaseMainForm& window = TFacesWindowService::Window();
    // selecting the page shows its Familiar view; the mode follows after
    window.SelectTab(window.ImpExpTab());
    window.ImpExpPage()->SetCurrentImpExpMode(lookAlikes ? catCommunity : catPersonal);
}

void TFacesImportPageService::OfferSyncedPictures(QWidget* caller)
{
    if (!BaseMainForm || Model::LibraryManager().GetForImportCount() == 0)
        return;
    if (BaseMainForm->IsRunningModal())
        return; // up beneath the caller, on its import page already
    // Opened for this one job: leaving the page closes the window.
    BaseMainForm->SetNeedCloseAfterWork(true);
    TFacesWindowService::ShowWindowAt(caller, QStringLiteral("ImpExpTab"), false);
    if (BaseMainForm)
        BaseMainForm->SetNeedCloseAfterWork(false);
}

} // namespace qm
