#include "app/InstallServices.h"
#include "challenge/startup/SplashForm.h"
#include "records/main/RecordsForm.h"

namespace qm {

void InstallServices()
{
    // Each subsystem that owns a service installs it here, one line each.
    TSplashForm::MainWindowFactory = [] { return new TRecordsForm; };
}

} // namespace qm
