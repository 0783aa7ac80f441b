#include "app/InstallServices.h"

namespace qm {

void InstallServices()
{
    // Each subsystem that owns a service installs it here, one line each.
}

} // namespace qm
