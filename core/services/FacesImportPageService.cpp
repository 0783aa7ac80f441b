#include "core/services/FacesImportPageService.h"
#include "core/LogFile.h"

namespace qm {
namespace {
// Before the faces window installs its page (the lower folders' tests):
// the synced pictures stay in the import lists, and the log says so.
class TNoImportPage final : public IFacesImportPageService {
public:
    void PrepareForSyncedPictures() override {}
    void ShowSyncedPictures(bool) override
    {
        LogFileAdd(QStringLiteral("Synced pictures wait in the import lists (no import page is installed)"));
    }
};

std::unique_ptr<IFacesImportPageService>& FacesImportPageServiceHolder()
{
    static std::unique_ptr<IFacesImportPageService> service;
    return service;
}
} // namespace

IFacesImportPageService& FacesImportPage()
{
    static TNoImportPage none;
    return FacesImportPageServiceHolder() ? *FacesImportPageServiceHolder() : static_cast<IFacesImportPageService&>(none);
}

void SetFacesImportPageService(std::unique_ptr<IFacesImportPageService> service) { FacesImportPageServiceHolder() = std::move(service); }

} // namespace qm
