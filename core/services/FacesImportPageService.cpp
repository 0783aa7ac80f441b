#include "core/services/FacesImportPageService.h"

#include <stdexcept>

namespace qm {
namespace {
std::unique_ptr<IFacesImportPageService>& Holder()
{
    static std::unique_ptr<IFacesImportPageService> service;
    return service;
}
} // namespace

IFacesImportPageService& FacesImportPage()
{
    if (!Holder())
        throw std::logic_error("no faces import page is installed");
    return *Holder();
}

void SetFacesImportPageService(std::unique_ptr<IFacesImportPageService> service) { Holder() = std::move(service); }

} // namespace qm
