#include "app/InstallServices.h"
#include "bridge/endpoint/HttpModule.h"
#include "bridge/keys/KeystrokeSender.h"
#include "challenge/startup/SplashForm.h"
#include "core/MainDM.h"
#include "core/services/FacesImportPageService.h"
#include "core/services/FileTransferService.h"
#include "core/services/KeystrokeService.h"
#include "core/services/MainMenuService.h"
#include "core/services/PartnerContentService.h"
#include "core/services/WebModule.h"
#include "core/ui/VaultCheckWait.h"
#include "exchange/content/PartnerContentService.h"
#include "exchange/impexp/ImpExpFormWindow.h"
#include "exchange/menu/MainMenuService.h"
#include "exchange/transfer/FileTransferDialogService.h"
#include "pictures/detect/EyeDetector.h"
#include "pictures/faces/FacesWindowService.h"
#include "pictures/impexp/FacesImportPageService.h"
#include "records/editor/DestinationFilesSeam.h"
#include "records/main/RecordsForm.h"
#include "records/transfer/DestinationFilesService.h"

#include <memory>

namespace qm {

void InstallServices()
{
    // Each subsystem that owns a service installs it here, one line each.
    TSplashForm::MainWindowFactory = [] { return new TRecordsForm; };
    SetKeystrokeService(std::make_unique<TKeystrokeSender>());
    SetFacesWindowService(std::make_unique<TFacesWindowService>());
    // the browser extension's endpoint, from quillmere-http.so when first switched on
    TMainDM::HTTPServerFactory = [](TMainDM& dm) {
        return std::make_unique<TModuleHttpEndpoint>(dm, HttpModule::DefaultPath());
    };
    SetFileTransferService(std::make_unique<TFileTransferDialogService>());
    SetImpExpWindow(std::make_unique<TImpExpFormWindow>());
    SetFacesImportPageService(std::make_unique<TFacesImportPageService>());
    SetPartnerContentService(std::make_unique<TPartnerContentService>());
    SetMainMenuService(std::make_unique<TMainMenuService>());
    MenuWindows() = ProgramMenuWindows();
    WebModule::Enable(WebModule::DefaultPath()); // the browser, help and route windows, on first use
    EnableVisionModule(DefaultVisionModulePath()); // OpenCV's eye detector, on the first detection
    SetDestinationFiles(std::make_unique<TDestinationFilesService>());
    VaultCheckWait::Install(); // a write of the main thread that waits for the vault's check says why
}

} // namespace qm
