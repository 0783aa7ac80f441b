#pragma once
#include "core/services/FacesImportPageService.h"

namespace qm {

// The database sync's way to the faces window's import page: the window
// (created when it does not exist yet) keeps its add page as prepared while
// the sync fills the import lists, then shows the synced pictures on its
// import page, own faces or look-alikes; once the sync has ended the window
// opens there.
class TFacesImportPageService final : public IFacesImportPageService {
public:
    void PrepareForSyncedPictures() override;
    void ShowSyncedPictures(bool lookAlikes) override;
    void OfferSyncedPictures(QWidget* caller) override;
};

} // namespace qm
