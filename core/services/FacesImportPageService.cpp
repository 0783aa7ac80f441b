#include "core/services/FacesImportPageService.h"

namespace qm {
namespace {
std::unique_ptr<IFacesImportPageService>& Holder()
{
    static std::unique_ptr<IFacesImportPageService> service = std::make_unique<TFacesImportPageStandIn>();
    return service;
}
} // namespace

IFacesImportPageService& FacesImportPage() { return *Holder(); }

void SetFacesImportPageService(std::unique_ptr<IFacesImportPageService> service)
{
    Holder() = service ? std::move(service) : std::make_unique<TFacesImportPageStandIn>();
}

} // namespace qm
