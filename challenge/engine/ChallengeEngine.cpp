/*
 * Runs a face challenge as a state machine. Start either resumes a lock-out still in force or
 * builds the first grid. ImageClick collects picks until the grid's count is used up; a pass then
 * builds the next grid or finishes, and a failure starts a lock-out whose timer rebuilds the
 * challenge from the Start values. The policy keeps the failure record. RecentOwnCells carries
 * own-face cells from grid to grid and from engine to engine. The "LibManager" stopwatch times
 * each click.
 */
#include "challenge/engine/ChallengeEngine.h"
#include "challenge/ChallengeModel.h"
#include "challenge/engine/ChallengeView.h"
#include "challenge/engine/LockOutPolicy.h"
#include "challenge/library/LibraryManager.h"
#include "challenge/stats/Ticks.h"
#include "core/ErrorReporter.h"
#include "core/LogFile.h"
#include "core/ui/UiClock.h"

#include <algorithm>

namespace qm {

std::function<void()> TChallengeEngine::OnLockOutBegins;
std::function<void()> TChallengeEngine::OnLockOutEnds;

namespace {
const QString kStopwatch = QStringLiteral("LibManager");
}

std::deque<int>& TChallengeEngine::RecentOwnCells()
{
    // A function-local static, created on first use and kept for the run; every engine reads and
    // replaces the same deque.
    static std::deque<int> cells;
    return cells;
}

TChallengeEngine::TChallengeEngine(TLibraryManager& library, QRandomGenerator& rng, TLockOutPolicy& policy)
    : FLibrary(library), FRng(rng), FPolicy(policy), FBuilder(library, rng), FCustomTimer(UiClock().CreateTimer())
{
    FCustomTimer->SetHandler([this] { AfterLockFailedTimer(); });
}

TChallengeEngine::~TChallengeEngine()
{
    // Stops the timer, whose handler captures this, before the engine goes away.
    FCustomTimer->Stop();
    Model::Ticks().Stop(kStopwatch);
}

void TChallengeEngine::Start(int mode, int n)
{
    FStartMode = mode;
    FStartCount = n;
    FTicksArray.clear();
    FErrorPresent = 0;
    FProtecting = FLibrary.GetPersonalCount() >= n;
    if (!FProtecting)
        LogFileAdd(QStringLiteral("TChallengeEngine.Start: fewer own faces than a grid asks for; the challenge "
                                  "shows add-face placeholders"));
    // With time still left (for example 45000 ms), no grid is built. The lock-out timer later
    // calls PrepareLayout with the Start values.
    const int left = FPolicy.RemainingMs();
    if (left > 0) {
        // a lock-out of an earlier challenge (or run) is still in force
        FCurrentMode = mode;
        FCurrentSelectImgCount = n;
        FLayout = LayoutOf(mode);
        BeginLockOut(left);
        return;
    }
    PrepareLayout(mode, n, true);
}

void TChallengeEngine::PrepareLayout(int mode, int n, bool nullRetry)
{
    if (mode == iqmNone)
        return;
    FLayout = LayoutOf(mode);
    // A GridsToPass of 0 or less keeps the earlier FRetryCount, which starts at 1.
    if (FLayout.GridsToPass > 0)
        FRetryCount = FLayout.GridsToPass;
    // The banned cells go in before Build, and the builder's updated list comes back after it, so
    // the next grid sees this grid's own-face cells.
    FBuilder.SetBannedCells(RecentOwnCells());
    FGrid = FBuilder.Build(mode, n);
    RecentOwnCells() = FBuilder.BannedCells();
    if (nullRetry)
        FCurrentSuccessCount = 0;
    FCurrentSelectImgCount = std::clamp(n, 0, FLayout.Cells());
    FCurrentMode = mode;
    FMaxClickCount = FCurrentSelectImgCount;
    FPicks.clear();
    FState = csGrid;
    if (FView)
        FView->ShowGrid(FLayout, FGrid.Cells, FCurrentSuccessCount, FRetryCount);
    TTicks& ticks = Model::Ticks();
    // Restarting here measures the first click from the moment the grid is shown.
    ticks.Stop(kStopwatch);
    ticks.Start(kStopwatch);
}

void TChallengeEngine::ImageClick(int cell)
{
    if (FState != csGrid)
        return; // no grid on screen (locked out or passed)
    // The tick is recorded before the cell check, so clicks on empty or out-of-range cells still
    // add a time and restart the stopwatch.
    TTicks& ticks = Model::Ticks();
    FTicksArray.push_back(ticks.Elapsed(kStopwatch));
    ticks.Start(kStopwatch);

    if (cell < 0 || cell >= int(FGrid.Cells.size()) || FGrid.Cells[size_t(cell)].Tag == -1)
        return;
    FPicks.push_back(cell);
    --FMaxClickCount;
    if (FView)
        FView->ShowPick(cell);
    // The grid is judged only after as many valid clicks as it asks for.
    if (FMaxClickCount > 0)
        return;

    if (GridPassed()) {
        ++FCurrentSuccessCount;
        // With GridsToPass 3, passes 1 and 2 each show a new grid without zeroing the count, and
        // the third pass finishes.
        if (FCurrentSuccessCount < FRetryCount) {
            PrepareLayout(FCurrentMode, FCurrentSelectImgCount, false);
        } else {
            if (OnAfterSuccessIque)
                OnAfterSuccessIque();
            DoAfterSuccessIque();
        }
    } else {
        // Any failure resets the pass count, so a run of several grids starts over after the
        // lock-out.
        FCurrentSuccessCount = 0;
        if (OnAfterErrorIque)
            OnAfterErrorIque();
        DoAfterErrorIque();
        FTicksArray.clear();
        ++FErrorPresent;
    }
}

bool TChallengeEngine::GridPassed() const
{
    // Works on a sorted copy. Any repeat fails; otherwise the picks must equal the sorted OwnCells
    // exactly, so {5,2} passes against {2,5}, while {2,2} or a different count fails.
    std::vector<int> picks = FPicks;
    std::sort(picks.begin(), picks.end());
    if (std::adjacent_find(picks.begin(), picks.end()) != picks.end())
        return false; // one cell picked twice
    return picks == FGrid.OwnCells;
}

void TChallengeEngine::DoAfterSuccessIque()
{
    FState = csPassed;
    FPolicy.RegisterSuccess();
    Model::DisableCancelAction = false;
    // The flag is read and then cleared, so only this pass hands it to the view.
    const bool afterUnlock = Model::ShowAfterUnlockForm;
    Model::ShowAfterUnlockForm = false;
    if (FView)
        FView->ShowPassed(afterUnlock);
}

void TChallengeEngine::DoAfterErrorIque()
{
    const TLockOutPolicy::TLockOut lockOut = FPolicy.RegisterFailure();
    // The lock-out begins whether or not it was stored; a non-empty StoreFault only adds a
    // message.
    BeginLockOut(lockOut.Ms);
    // A lock-out the settings file did not take would end with a restart:
    // it holds for this run, and the user learns why and what mends it.
    if (!lockOut.StoreFault.isEmpty())
        ShowErrorMessage(LockOutNotStoredMessage(lockOut.StoreFault));
}

void TChallengeEngine::BeginLockOut(int ms)
{
    FState = csLockedOut;
    FLockOutMs = ms;
    FPicks.clear();
    if (OnLockOutBegins)
        OnLockOutBegins();
    if (FView)
        FView->ShowLockOut(ms);
    FCustomTimer->Start(ms);
}

void TChallengeEngine::AfterLockFailedTimer()
{
    FCustomTimer->Stop();
    if (OnLockOutEnds)
        OnLockOutEnds();
    if (FView)
        FView->EndLockOut();
    FLockOutMs = 0;
    // Rebuilds from the Start values with nullRetry true, so a lock-out always restarts the pass
    // count.
    PrepareLayout(FStartMode, FStartCount, true);
}

QString LockOutNotStoredMessage(const QString& storeFault)
{
    return QStringLiteral("The lock-out after this wrong pick could not be stored, so a restart of Quillmere would "
                          "end it. It holds for as long as Quillmere runs. %1")
        .arg(storeFault);
}

} // namespace qm
