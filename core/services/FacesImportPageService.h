#pragma once
#include <memory>

class QWidget;

namespace qm {

// What the database sync needs of the faces window's import page. The sync
// puts the other copy's pictures into the picture library's import lists
// (TLibraryManager::ForImport, and ForImport2 for look-alikes waiting behind
// own faces); the page lets the user choose which to keep. The faces
// subsystem installs the real service.
class IFacesImportPageService {
public:
    virtual ~IFacesImportPageService() = default;
    // Before the lists are filled: the faces window (created when it does
    // not exist) takes its add page as prepared, so showing it later does
    // not reload it over the synced pictures.
    virtual void PrepareForSyncedPictures() = 0;
    // After: the window switches to its import page showing own faces
    // (lookAlikes false) or look-alikes (true).
    virtual void ShowSyncedPictures(bool lookAlikes) = 0;
    // Once the sync has ended (its summary shown): while its pictures wait
    // in the import list, the faces window opens on its import page over
    // the caller, so that they are offered (a faces window that is up
    // already, beneath the caller, shows them when it comes back).
    virtual void OfferSyncedPictures(QWidget* caller) { (void)caller; }
};

// The service in force (the faces window's import page, installed at
// start-up; tests install their own). With none installed the pictures
// stay in the import lists and the log says so.
IFacesImportPageService& FacesImportPage();
// nullptr removes the service in force.
void SetFacesImportPageService(std::unique_ptr<IFacesImportPageService> service);

} // namespace qm
