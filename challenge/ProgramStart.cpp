#include "challenge/ProgramStart.h"
#include "challenge/lock/ChallengeRunner.h"
#include "challenge/settings/SettingsPreview.h"
#include "challenge/startup/DataModuleHolder.h"
#include "challenge/startup/IOSSplashForm.h"
#include "core/ProgramExit.h"
#include "core/services/PartnerContentService.h"
#include "core/ui/UiPictures.h"

namespace qm {

bool StartProgram()
{
    InstallSettingsPreview();
    // The vault is opened (its header and the pages the start reads looked
    // at first; the check of every page follows beside the lock screen)
    // before the lock screen is built: it needs no window. The fonts are set
    // up only once the first windows are shown.
    // The picture library, which the lock screen does not read, is opened
    // on a thread of its own while the windows are made.
    if (!EnsureDataModule(true) || IsProgramExiting())
        return false;
    // The top-bar title (drawn from SVG) is drawn on a pool thread beside
    // the backdrop's making, which mostly waits for the window system: the
    // partner's start picture needs it. Begun beside the vault's opening,
    // its loading of the SVG library held the main thread up there, in about
    // one start of three, for 2 to 3 ms in which it did no work of its own.
    MainBitmaps::Prefetch(mbTopTitle);
    // The lock screen's picture is read and decoded on a thread of its own
    // while the windows are made: the backdrop (the first window made in the
    // window system, which costs the most), the lock screen (not yet in the
    // window system) and the window of the partner's start picture, which
    // nearly every start shows first, at its place over the lock screen.
    TIOSSplashForm::PreparedSplashContent = PartnerContent().BeginLoadAndRotateSplashImages(QString());
    TIOSSplashForm::ShowBackdrop();
    // the main form lives until the process ends
    auto* form = new TIOSSplashForm;
    if (!form->DataModuleReady() || IsProgramExiting())
        return false;
    ChallengeRunner().PreparePartnerPicture();
    // A library that cannot be opened ends the start (its error shown)
    // before any picture shows.
    if (!DataModuleLibraryReady() || IsProgramExiting())
        return false;
    form->ShowFirst();
    return true;
}

} // namespace qm
