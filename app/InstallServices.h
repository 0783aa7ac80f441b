#pragma once

namespace qm {

// Installs the real implementations of the services that lower folders call
// through small interfaces (core/services/, challenge/FacesWindowService.h):
// the main window, the endpoint, the faces window, the menu and the rest.
// Runs once, before the start-up chain.
void InstallServices();

} // namespace qm
