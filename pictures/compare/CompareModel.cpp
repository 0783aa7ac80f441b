/*
 * Runs the duplicate finder on the UI thread: it loads the faces, hands copies of their bitmaps to
 * a prepare worker that fills the signature array, then starts a compare worker that resumes from
 * the last pair and reports the next match. Start cleans up and, through a 1 ms timer, reaches
 * PrepareWork. A finished preparation leads to Ready, the work button leads to CheckDeleted and
 * DoWork, and each finished search either shows a pair or ends the pass. The workers share
 * FCompareArray and the atomic FPseudoIndex, which a single UI timer polls for progress. FRun
 * numbers each run, so reports from a stopped worker are dropped.
 */
#include "pictures/compare/CompareModel.h"
#include "challenge/library/LibraryManager.h"
#include "core/ErrorReporter.h"
#include "core/LogFile.h"
#include "core/db/SqliteConnection.h"
#include "core/ui/UiClock.h"
#include "pictures/compare/CompareThread.h"
#include "pictures/compare/PrepareThread.h"

#include <cmath>

namespace qm {

TCompareModel::TCompareModel(TLibraryManager& library, QObject* parent)
    : QObject(parent)
    , FLibrary(library)
    , FCustomTimer(UiClock().CreateTimer())
{
}

TCompareModel::~TCompareModel()
{
    FCustomTimer->Stop();
    // Raising the run number first makes any report still in flight stale before StopWorkers
    // waits.
    ++FRun;
    StopWorkers();
}

bool TCompareModel::IsBusy() const
{
    // FPreparing is set only while PrepareWork sets up, but each worker pointer stays non-null
    // until a finish handler or StopWorkers resets it.
    return FPreparing || FWorking || FPrepareThread || FCompareThread;
}

void TCompareModel::SetSliderValue(double value)
{
    // Clamped to 70..90, so Threshold always lies between 10 and 30.
    FSliderValue = std::clamp(value, double(SliderMinimum), double(SliderMaximum));
}

int TCompareModel::Threshold() const
{
    // Example: a slider value of 77.6 rounds to 78, which gives a threshold of 22.
    return 100 - int(std::nearbyint(FSliderValue));
}

void TCompareModel::Changed()
{
    emit ViewChanged();
}

void TCompareModel::Flush()
{
    if (FlushDisplay)
        FlushDisplay();
}

void TCompareModel::StartTimer(int intervalMs, void (TCompareModel::*handler)())
{
    FCustomTimer->Stop();
    // One timer serves every periodic handler, so starting a new one replaces whatever handler ran
    // before.
    FCustomTimer->SetHandler([this, handler] { (this->*handler)(); });
    FCustomTimer->Start(intervalMs);
}

TImageObject* TCompareModel::FaceAt(int index) const
{
    // Out-of-range positions such as -1 and empty slots give null, so callers can pass search
    // results straight in.
    if (index < 0 || index >= int(FCompareArray.size()) || !FCompareArray[size_t(index)])
        return nullptr;
    return FCompareArray[size_t(index)]->ImageObject();
}

void TCompareModel::Start()
{
    CleanWork();
    // Preparation is deferred so that it runs from the event loop after Start has returned.
    StartTimer(1, &TCompareModel::AfterCreate);
}

void TCompareModel::AfterCreate()
{
    // Stops the 1 ms timer, which would otherwise fire again.
    FCustomTimer->Stop();
    PrepareWork();
}

void TCompareModel::PrepareWork()
{
    if (IsBusy())
        return;
    FNeedDeleteLeft = false;
    FNeedDeleteRight = false;
    FPreparing = true;
    FPCount = FLibrary.GetPersonalCount();
    FCCount = FLibrary.GetCommunityCount();
    FTotal = FPCount + FCCount;
    // An empty library ends here with nothing allocated and no worker started.
    if (FTotal == 0) {
        FView.DialogText = QStringLiteral("No images to compare");
        FView.WorkButtonVisible = false;
        FState = cmsNothing;
        FPreparing = false;
        Changed();
        return;
    }
    FView.WorkButtonVisible = false;
    FView.DialogText = QStringLiteral("Preparing...");
    Changed();
    // Paints "Preparing..." before the database load, which blocks the UI thread.
    Flush();
    // The crop on the eyes loads its detector when it first needs one; the
    // signatures need none.
    FIndex = 0;
    FFounded = 0;
    FDuplicatesCount = 0;
    FCompareArray.clear();
    // FTotal empty slots, which the prepare worker fills in the same order as the sources.
    FCompareArray.resize(size_t(FTotal));
    try {
        FLibrary.LoadPersonalAndCommunityImagesFromDB();
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("TCompareForm.PrepareWork error: ") + QString::fromUtf8(e.what()));
        // An empty array makes DoWork return at once, so no search can start on partial data.
        FCompareArray.clear();
        FView.DialogText = QStringLiteral("The pictures could not be read");
        FState = cmsNothing;
        FPreparing = false;
        Changed();
        return;
    }
    // Copies of the bitmaps for the worker, taken here on the UI thread.
    std::vector<TCompareSource> sources;
    sources.reserve(size_t(FTotal));
    // Familiar faces first, then LookALikes, matching the array layout; FPCount tells the worker
    // where the second list begins.
    for (const TImageList* list : {&FLibrary.Personal(), &FLibrary.Community()})
        for (const TImageObjectPtr& face : *list)
            sources.push_back({face, face->Image()});
    FPseudoIndex.store(0);
    StartTimer(ProgressIntervalMs, &TCompareModel::OnPreparingWork);
    // The new run number is taken before the worker exists, so its finish callback carries the
    // number of this run.
    const quint64 run = ++FRun;
    FPrepareThread = std::make_unique<TPrepareThread>(this, std::move(sources), FPCount, FCompareArray);
    // Progress carries no run check, since it only stores the atomic that the timer reads.
    FPrepareThread->OnPreparing = [this](int position) { FPseudoIndex.store(position, std::memory_order_relaxed); };
    FPrepareThread->OnFinish = [this, run] {
        if (run == FRun)
            OnPreparingFinish();
    };
    FPrepareThread->OnStep = OnWorkerStep;
    FState = cmsPreparing;
    FPrepareThread->start();
    // From here on CanClose is true again, even though the worker still runs.
    FPreparing = false;
}

void TCompareModel::OnPreparingWork()
{
    const int position = FPseudoIndex.load(std::memory_order_relaxed);
    UpdateProgress(position, FTotal, QStringLiteral("Preparing %1 of %2").arg(position + 1).arg(FTotal));
}

void TCompareModel::OnComparing(int value)
{
    FPseudoIndex.store(value, std::memory_order_relaxed);
}

void TCompareModel::OnPreparingFinish()
{
    FCustomTimer->Stop();
    if (FPrepareThread) {
        // Waits before resetting, so the thread object is never destroyed while it runs.
        FPrepareThread->wait();
        FPrepareThread.reset();
    }
    FView.WorkButtonVisible = true;
    FView.WorkText = QStringLiteral("Ready");
    FView.DialogText.clear();
    FView.ProgressVisible = false;
    FState = cmsReady;
    Changed();
}

void TCompareModel::WorkButtonClick()
{
    // Only Ready and a shown pair accept the button; during a search or a pass end it does
    // nothing.
    if (FPreparing || FWorking || (FState != cmsReady && FState != cmsPairShown))
        return;
    if (!CheckDeleted())
        return; // the pair stays, with the face that could not be deleted
    DoWork();
}

void TCompareModel::DoWork()
{
    // An empty array, a running worker or a finished pass (-1) blocks a new search.
    if (FWorking || FFounded == -1 || FPrepareThread || FCompareArray.empty())
        return;
    FWorking = true;
    FView.WorkButtonVisible = false;
    FView.WorkText.clear();
    FView.DialogText = QStringLiteral("Comparing...");
    FState = cmsSearching;
    Changed();
    Flush();
    // The worker continues from FIndex, so progress restarts there instead of at 0.
    FPseudoIndex.store(std::max(FIndex, 0));
    StartTimer(ProgressIntervalMs, &TCompareModel::OnWork);
    const quint64 run = ++FRun;
    FCompareThread = std::make_unique<TCompareThread>(this, FCompareArray);
    // The worker resumes after the last reported pair, given by FIndex and FFounded.
    FCompareThread->Index = FIndex;
    FCompareThread->Founded = FFounded;
    FCompareThread->Threshold = Threshold();
    FCompareThread->OnComparing = [this, run](int value) {
        if (run == FRun)
            OnComparing(value);
    };
    FCompareThread->OnFinish = [this, run](int index, int founded) {
        if (run == FRun)
            OnCompareThreadFinish(index, founded);
    };
    FCompareThread->OnStep = OnWorkerStep;
    FCompareThread->start();
}

void TCompareModel::OnWork()
{
    const int position = FPseudoIndex.load(std::memory_order_relaxed);
    UpdateProgress(position, FTotal, QStringLiteral("Comparing %1 of %2").arg(position + 1).arg(FTotal));
}

void TCompareModel::OnCompareThreadFinish(int index, int founded)
{
    FCustomTimer->Stop();
    FIndex = index;
    FFounded = founded;
    if (FCompareThread) {
        FCompareThread->wait();
        FCompareThread.reset();
    }
    // -1 means the pass found no further match: the counters are reset, and Ready returns after
    // ReadyDelayMs.
    if (FFounded == -1) {
        ClearSides();
        FView.DialogText = FDuplicatesCount > 0
            ? QStringLiteral("Complete with %1 'Matches'").arg(FDuplicatesCount)
            : QStringLiteral("No matches");
        StartTimer(ReadyDelayMs, &TCompareModel::OnReady);
        FView.ProgressVisible = false;
        FIndex = 0;
        FFounded = 0;
        FDuplicatesCount = 0;
        FWorking = false;
        FState = cmsPassEnded;
        Changed();
        return;
    }
    TImageObject* left = FaceAt(FIndex);
    TImageObject* right = FaceAt(FFounded);
    // A pair rejected in either direction is not shown; FWorking must be false for DoWork to
    // restart the search at once.
    if (left && right && (left->IsRejectedID(right->ID()) || right->IsRejectedID(left->ID()))) {
        FWorking = false;
        DoWork();
        return;
    }
    UpdateProgress(FIndex, FTotal, QStringLiteral("Comparing %1 of %2").arg(FIndex + 1).arg(FTotal));
    // Counts only pairs actually shown, which DeleteClick requires before it flags anything.
    ++FDuplicatesCount;
    FView.WorkButtonVisible = true;
    FView.WorkText = QStringLiteral("Continue");
    FView.DialogText.clear();
    ShowSide(FView.Left, FIndex);
    ShowSide(FView.Right, FFounded);
    FWorking = false;
    FState = cmsPairShown;
    Changed();
}

void TCompareModel::OnReady()
{
    FCustomTimer->Stop();
    FView.DialogText.clear();
    FView.WorkButtonVisible = true;
    FView.WorkText = QStringLiteral("Ready");
    FState = cmsReady;
    Changed();
}

void TCompareModel::ShowSide(TCompareSideView& side, int index)
{
    // Resetting the whole side also clears a Flagged mark left from the previous pair.
    side = TCompareSideView();
    if (TImageObject* face = FaceAt(index)) {
        side.Kind = face->AType() == iotCustom ? QStringLiteral("LookALikes") : QStringLiteral("Familiar Faces");
        side.ID = QString::number(face->ID());
        side.Picture = face->Image();
    }
}

void TCompareModel::ClearSides()
{
    FView.Left = TCompareSideView();
    FView.Right = TCompareSideView();
}

void TCompareModel::DeleteClick(TCompareSide side)
{
    if (FState != cmsPairShown || FWorking || FDuplicatesCount == 0)
        return;
    (side == cmpLeft ? FNeedDeleteLeft : FNeedDeleteRight) = true;
    (side == cmpLeft ? FView.Left : FView.Right).Flagged = true;
    Changed();
}

void TCompareModel::UndoClick(TCompareSide side)
{
    if (FState != cmsPairShown || FWorking)
        return;
    bool& flag = side == cmpLeft ? FNeedDeleteLeft : FNeedDeleteRight;
    if (flag) {
        flag = false;
        (side == cmpLeft ? FView.Left : FView.Right).Flagged = false;
        Changed();
        return;
    }
    // Undo on an unflagged side records the shown pair as no duplicates.
    MarkAsMistake();
}

void TCompareModel::MarkAsMistake()
{
    // A position paired with itself is not a pair to reject.
    if (FIndex == FFounded)
        return;
    TImageObject* left = FaceAt(FIndex);
    TImageObject* right = FaceAt(FFounded);
    if (!left || !right)
        return;
    bool written = false;
    try {
        TSqliteTransaction tx(LibraryUserDB());
        // && stops at the first failed write, and Commit runs only when both directions were
        // written.
        written = left->AddRejectedID(right->ID()) && right->AddRejectedID(left->ID());
        if (written)
            tx.Commit();
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("TCompareForm.MarkAsMistake error: ") + QString::fromUtf8(e.what()));
        written = false;
    }
    emit HintRequested(written ? QStringLiteral("Marked as mistake") : QStringLiteral("Could not mark as mistake"));
}

bool TCompareModel::CheckDeleted()
{
    bool allDeleted = true;
    // Right goes first, because deleting the left face moves FFounded away from the shown right
    // face.
    if (FNeedDeleteRight) {
        FNeedDeleteRight = false;
        if (!DeleteImage(FFounded)) {
            FView.Right.Flagged = false;
            allDeleted = false;
        }
    }
    if (FNeedDeleteLeft) {
        FNeedDeleteLeft = false;
        if (DeleteImage(FIndex)) {
            // Example: deleting left face 5 sets FIndex and FFounded to 6, so the search resumes
            // with the next face as the left side.
            FIndex = FIndex + 1;
            FFounded = FIndex;
        } else {
            FView.Left.Flagged = false;
            allDeleted = false;
        }
    }
    if (!allDeleted) {
        Changed();
        ShowErrorMessage(QStringLiteral("The picture could not be deleted. It stays among your faces."));
    }
    return allDeleted;
}

bool TCompareModel::DeleteImage(int index)
{
    if (index < 0 || index >= int(FCompareArray.size()) || !FCompareArray[size_t(index)])
        return false;
    TCompareImage& signature = *FCompareArray[size_t(index)];
    // A face that is already skipped counts as deleted, without a second database call.
    if (signature.Skip())
        return true;
    TImageObject* face = signature.ImageObject();
    if (!face)
        return false;
    // The kind is read before the delete and handed to OnFaceDeleted afterwards.
    const TImageObjectType kind = face->AType();
    // The database first: a face whose delete failed stays everywhere.
    if (!FLibrary.DeletePicture(face)) {
        LogFileAdd(QStringLiteral("TCompareForm.DeleteImage: picture %1 could not be deleted").arg(face->ID()));
        return false;
    }
    // Skipped only after the database succeeded, so a failed delete leaves the face searchable.
    signature.SetSkip(true);
    if (OnFaceDeleted)
        OnFaceDeleted(kind);
    return true;
}

void TCompareModel::UpdateProgress(int position, int total, const QString& text)
{
    if (total > 0) {
        FView.ProgressVisible = true;
        // Example: with 5 faces, position 4 gives 1.0; a single face gives 0, which avoids
        // dividing by zero.
        FView.ProgressPosition = total == 1 ? 0.0 : double(position) / double(total - 1);
        FView.ProgressText = text;
    } else {
        FView.ProgressVisible = false;
    }
    Changed();
    Flush();
}

void TCompareModel::StopWorkers()
{
    // Both are asked first, so they stop side by side.
    if (FPrepareThread)
        FPrepareThread->Terminate();
    if (FCompareThread)
        FCompareThread->Terminate();
    if (FPrepareThread) {
        FPrepareThread->wait();
        FPrepareThread.reset();
    }
    if (FCompareThread) {
        FCompareThread->wait();
        FCompareThread.reset();
    }
}

void TCompareModel::CleanWork()
{
    FCustomTimer->Stop();
    ++FRun; // whatever the workers reported before is dropped
    StopWorkers();
    FWorking = false;
    FView.ProgressVisible = false;
    ClearSides();
    FView.WorkButtonVisible = false;
    FView.WorkText.clear();
    Changed();
    // Deletions still pending for the last shown pair are applied while the signatures that
    // DeleteImage needs still exist.
    CheckDeleted();
    if (!FCompareArray.empty()) {
        FView.DialogText = QStringLiteral("Cleaning results...");
        Changed();
        Flush();
        // Freeing the signatures leaves DoWork nothing to search until PrepareWork runs again.
        FCompareArray.clear();
        FView.DialogText = QStringLiteral("Ready");
        Changed();
        Flush();
    }
    FState = cmsIdle;
}

} // namespace qm
