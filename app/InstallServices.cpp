#include "app/InstallServices.h"
#include "pictures/faces/FacesWindowService.h"

namespace qm {

void InstallServices()
{
    // Each subsystem that owns a service installs it here, one line each.
    SetFacesWindowService(std::make_unique<TFacesWindowService>());
}

} // namespace qm
