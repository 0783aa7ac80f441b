// The main window's start: its first showing arms the idle lock, and the
// start-up step that follows fills the list, gives destinations without a
// row identity one, sends what was saved but never sent, leads through a
// file handed to the program and the start screen, and then switches the
// endpoint and the housekeeping on; the hint to add faces waits until the
// list is in front.
#include "challenge/ChallengeModel.h"
#include "challenge/library/LibraryManager.h"
#include "challenge/lock/ScreenLock.h"
#include "challenge/startscreen/FirstVideoForm.h"
#include "core/ErrorReporter.h"
#include "core/LogFile.h"
#include "core/MainDM.h"
#include "core/ProgramExit.h"
#include "core/model/Model.h"
#include "core/sync/SyncPartWriter.h"
#include "core/ui/DialogRoutines.h"
#include "records/main/EndpointNotice.h"
#include "records/main/RecordsForm.h"
#include "records/main/StartHint.h"
#include "records/main/UnickIdRepair.h"

#include <exception>

namespace qm {

void TRecordsForm::FormShow()
{
    TBaseForm::FormShow();
    LogFileAdd(QStringLiteral("TRecordsForm.FormShow"));
    WatchWindowGestures();
    if (!FIsShowed) {
        if (TScreenLock* lock = TScreenLock::Instance())
            lock->ArmIdleLock();
        Model::ShowAfterUnlockForm = false;
        FIsShowed = true;
        FShowTimer->Start(ShowIntervalMs);
        return;
    }
    // a window asked for a rebuild while this one was away
    if (FRefreshNeed && !FShowTimer->IsActive())
        PreparePathsGrid();
    if (!Model::AttachFilePath().isEmpty())
        CheckAttachFile();
    ShowPendingHint();
}

void TRecordsForm::ShowTimerTimer()
{
    FShowTimer->Stop();
    LogFileAdd(QStringLiteral("TRecordsForm.ShowTimerTimer"));
    if (!PreparePathsGrid(true))
        return; // without a list the sequence ends here
    if (FList.IdentitiesMayNeedRepair()) // the list's read has just seen every identity
        CheckEmptyUnickID();
    // What was stored but never sent (a stop between a save and its sync
    // part, a write that failed, the identities just given) leaves now.
    CreateSyncDB();
    // The hint to add faces waits until the list is really in front: a file
    // handed to the program and the start screen (and whatever they lead
    // to) cover this window first.
    FHintPending = OwnFaceCount() < OwnFacesNeeded;
    FInStartSequence = true;
    CheckAttachFile();
    if (OwnFaceCount() < OwnFacesNeeded)
        ShowFirstVideoForm(); // the endpoint and housekeeping wait for it
    FInStartSequence = false;
    if (IsProgramExiting())
        return;
    if (TMainDM* dm = TMainDM::Instance(); dm && dm->HTTPServer()) {
        FEndpointNotice->Watch(dm->HTTPServer());
        dm->HTTPServer()->SetActive(true);
    }
    FThreadsManager.StartThread(1);
    ShowPendingHint();
    LogFileAdd(QStringLiteral("TRecordsForm.ShowTimerTimer finish"));
}

void TRecordsForm::ShowPendingHint()
{
    if (!FHintPending || FInStartSequence || !isVisible() || IsHidePending() || IsProgramExiting())
        return;
    FHintPending = false;
    if (OwnFaceCount() >= OwnFacesNeeded)
        return; // the faces were added meanwhile
    PlaceOverlays();
    FHint->show();
    FHint->raise();
    FShowTimer->Stop();
    FShowTimer->SetHandler([this] { HintTimer(); });
    FShowTimer->Start(HintIntervalMs);
}

void TRecordsForm::HintTimer()
{
    FShowTimer->Stop();
    FHint->hide();
    FShowTimer->SetHandler([this] { ShowTimerTimer(); });
}

void TRecordsForm::Hint1LayoutMouseUp(const QPoint& windowPos)
{
    FHint->hide();
    if (NavRigthPlace().contains(windowPos))
        NavRigthLayoutClick();
    else if (NavLeftPlace().contains(windowPos))
        NavLeftLayoutClick();
}

int TRecordsForm::OwnFaceCount() const { return Model::LibraryManager().GetPersonalCount(); }

void TRecordsForm::CheckEmptyUnickID()
{
    try {
        const int repaired = qm::CheckEmptyUnickID(TMainDM::RequireUserDB(), [](int id, const QString& reason) {
            ShowErrorMessage(QStringLiteral("Destination %1 could not be given its identity: %2").arg(id).arg(reason));
        });
        if (repaired > 0)
            LogFileAdd(QStringLiteral("TRecordsForm.CheckEmptyUnickID: %1 destinations given an identity").arg(repaired));
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("TRecordsForm.CheckEmptyUnickID error: ") + QString::fromUtf8(e.what()));
        ShowErrorMessage(QString::fromUtf8(e.what()));
    }
}

void TRecordsForm::ShowFirstVideoForm()
{
    if (FirstVideoForm)
        FreeForm(FirstVideoForm);
    FirstVideoForm = new TFirstVideoForm;
    HideOnTimer();
    const int result = FirstVideoForm->exec();
    FreeForm(FirstVideoForm);
    if (result == TFirstVideoForm::srSettings) {
        // the menu window follows; the list is not shown in between
        FTask2->Start(TaskDelayMs);
        return;
    }
    ComeBack();
}

} // namespace qm
