#include "challenge/ProgramStart.h"
#include "challenge/settings/SettingsPreview.h"
#include "challenge/startup/IOSSplashForm.h"
#include "core/ProgramExit.h"

namespace qm {

bool StartProgram()
{
    InstallSettingsPreview();
    // the main form lives until the process ends
    auto* form = new TIOSSplashForm;
    if (!form->DataModuleReady() || IsProgramExiting())
        return false;
    form->show();
    return true;
}

} // namespace qm
