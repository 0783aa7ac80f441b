#pragma once
#include "challenge/engine/ChallengeGrid.h"
#include "challenge/engine/ChallengeLayout.h"
#include "challenge/engine/GridBuilder.h"

#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QRandomGenerator;

namespace qm {
class IChallengeView;
class IUiTimer;
class TLibraryManager;
class TLockOutPolicy;

enum TChallengeState { csIdle, csGrid, csLockedOut, csPassed };

// One face challenge, without a window: builds the grids, checks the
// picks, runs the lock-out after a failed grid (on a timer of the windows'
// clock) and reports to its view. A grid is passed when its picks are n
// distinct cells and exactly the cells holding own faces.
//
// Grids draw from the random generator given (the system's cryptographic
// generator in the program, a seeded one in tests). The own-face cells of
// the last grid and the failure count outlive the engine (the cells in
// memory for the run, the count in the settings file). UI thread.
class TChallengeEngine {
public:
    TChallengeEngine(TLibraryManager& library, QRandomGenerator& rng, TLockOutPolicy& policy);
    ~TChallengeEngine();
    TChallengeEngine(const TChallengeEngine&) = delete;
    TChallengeEngine& operator=(const TChallengeEngine&) = delete;

    void SetView(IChallengeView* view) { FView = view; }

    // Begins a challenge of the mode with n own faces per grid: the first
    // grid, or first the rest of a lock-out still in force.
    void Start(int mode, int n);
    // A new grid; nullRetry starts the count of passed grids anew.
    void PrepareLayout(int mode, int n, bool nullRetry);
    // A click on a cell (index in child order). Cells without picture and
    // clicks outside a shown grid do nothing but count the time.
    void ImageClick(int cell);

    // Called, when set, before the success or failure handling.
    std::function<void()> OnAfterSuccessIque;
    std::function<void()> OnAfterErrorIque;
    // The lock screen's idle timer stops during a lock-out and starts again
    // after it (set by the lock screen).
    static std::function<void()> OnLockOutBegins;
    static std::function<void()> OnLockOutEnds;

    // --- read-only state -------------------------------------------------
    TChallengeState State() const { return FState; }
    int CurrentMode() const { return FCurrentMode; }
    int CurrentSelectImgCount() const { return FCurrentSelectImgCount; }
    int MaxClickCount() const { return FMaxClickCount; }
    int CurrentSuccessCount() const { return FCurrentSuccessCount; }
    int RetryCount() const { return FRetryCount; }
    int ErrorPresent() const { return FErrorPresent; }
    int LockOutMs() const { return FLockOutMs; }
    // Whether the user has as many own faces as a grid asks for; when not,
    // the grids show add-face placeholders and the lock protects nothing.
    bool IsProtecting() const { return FProtecting; }
    const TChallengeLayout& Layout() const { return FLayout; }
    const std::vector<TGridCell>& Cells() const { return FGrid.Cells; }
    const std::vector<int>& Picks() const { return FPicks; }
    // The pick times (ms) since the challenge began or its last failed grid.
    const std::vector<quint32>& TicksArray() const { return FTicksArray; }

    // For tests and diagnostics only: which cells hold own faces.
    const std::vector<int>& OwnCellsForTest() const { return FGrid.OwnCells; }

    // The own-face cells of the recent grids, kept for the run.
    static std::deque<int>& RecentOwnCells();

private:
    void DoAfterSuccessIque();
    void DoAfterErrorIque();
    void BeginLockOut(int ms);
    void AfterLockFailedTimer();
    bool GridPassed() const;

    TLibraryManager& FLibrary;
    QRandomGenerator& FRng;
    TLockOutPolicy& FPolicy;
    TGridBuilder FBuilder;
    IChallengeView* FView = nullptr;
    std::unique_ptr<IUiTimer> FCustomTimer;

    TChallengeState FState = csIdle;
    TChallengeLayout FLayout;
    TChallengeGrid FGrid;
    std::vector<int> FPicks;
    std::vector<quint32> FTicksArray;
    int FStartMode = 0;
    int FStartCount = 0;
    int FCurrentMode = 0;
    int FCurrentSelectImgCount = 0;
    int FMaxClickCount = 0;
    int FCurrentSuccessCount = 0;
    int FRetryCount = 1;
    int FErrorPresent = 0;
    int FLockOutMs = 0;
    bool FProtecting = true;
};

// What the user is told when the settings file did not take the lock-out
// of a wrong pick (storeFault: the file, the cause and what mends it).
QString LockOutNotStoredMessage(const QString& storeFault);

} // namespace qm
