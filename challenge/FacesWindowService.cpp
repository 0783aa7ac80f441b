#include "challenge/FacesWindowService.h"

#include <stdexcept>

namespace qm {
namespace {
std::unique_ptr<IFacesWindowService>& Holder()
{
    static std::unique_ptr<IFacesWindowService> service;
    return service;
}
} // namespace

IFacesWindowService& FacesWindow()
{
    if (!Holder())
        throw std::logic_error("no faces window service is installed");
    return *Holder();
}

void SetFacesWindowService(std::unique_ptr<IFacesWindowService> service) { Holder() = std::move(service); }

} // namespace qm
