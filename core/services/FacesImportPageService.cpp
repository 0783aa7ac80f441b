#include "core/services/FacesImportPageService.h"
#include "core/LogFile.h"

namespace qm {
namespace {
std::unique_ptr<IFacesImportPageService>& Holder()
{
    static std::unique_ptr<IFacesImportPageService> service = std::make_unique<TFacesImportPageStandIn>();
    return service;
}
} // namespace

void TFacesImportPageStandIn::ShowSyncedPictures(bool lookAlikes)
{
    LogFileAdd(QStringLiteral("TSyncManager.SyncImages: the synced %1 wait in the import lists; this build has no "
                              "faces import page to show them")
                   .arg(lookAlikes ? QStringLiteral("look-alikes") : QStringLiteral("faces")));
}

IFacesImportPageService& FacesImportPage() { return *Holder(); }

void SetFacesImportPageService(std::unique_ptr<IFacesImportPageService> service)
{
    Holder() = service ? std::move(service) : std::make_unique<TFacesImportPageStandIn>();
}

} // namespace qm
