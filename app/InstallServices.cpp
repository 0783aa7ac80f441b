#include "app/InstallServices.h"
#include "bridge/keys/KeystrokeSender.h"
#include "core/services/KeystrokeService.h"
#include "pictures/faces/FacesWindowService.h"

#include <memory>

namespace qm {

void InstallServices()
{
    // Each subsystem that owns a service installs it here, one line each.
    SetKeystrokeService(std::make_unique<TKeystrokeSender>());
    SetFacesWindowService(std::make_unique<TFacesWindowService>());
}

} // namespace qm
