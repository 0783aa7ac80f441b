#include "challenge/FacesWindowService.h"

namespace qm {
namespace {
std::unique_ptr<IFacesWindowService>& Holder()
{
    static std::unique_ptr<IFacesWindowService> service = std::make_unique<TNoFacesWindowService>();
    return service;
}
} // namespace

IFacesWindowService& FacesWindow() { return *Holder(); }

void SetFacesWindowService(std::unique_ptr<IFacesWindowService> service)
{
    Holder() = service ? std::move(service) : std::make_unique<TNoFacesWindowService>();
}

} // namespace qm
