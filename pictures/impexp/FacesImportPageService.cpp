#include "pictures/impexp/FacesImportPageService.h"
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

} // namespace qm
