/*
 * Keeps the installed faces window service in a function-local pointer; FacesWindow hands it out
 * or throws when none is set, and SetFacesWindowService replaces it, destroying the previous one.
 */
#include "challenge/FacesWindowService.h"

#include <stdexcept>

namespace qm {
namespace {
std::unique_ptr<IFacesWindowService>& FacesWindowServiceHolder()
{
    static std::unique_ptr<IFacesWindowService> service;
    return service;
}
} // namespace

IFacesWindowService& FacesWindow()
{
    if (!FacesWindowServiceHolder())
        throw std::logic_error("no faces window service is installed");
    return *FacesWindowServiceHolder();
}

void SetFacesWindowService(std::unique_ptr<IFacesWindowService> service) { FacesWindowServiceHolder() = std::move(service); }

} // namespace qm
