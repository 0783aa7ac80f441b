/*
 * Fills challenge grids from the library pools. Build has CheckSession top up both pools, then
 * places n own faces in random cells outside FBanned and a decoy in every other cell. TakeShowable
 * draws random pictures and discards damaged ones, and FallbackDecoy supplies decoys once the pool
 * runs dry. FBanned carries the own-face cells from one Build to the next.
 */
#include "challenge/engine/GridBuilder.h"
#include "challenge/decoys/DecoyGenerator.h"
#include "challenge/library/LibraryManager.h"
#include "core/ErrorReporter.h"
#include "core/LogFile.h"

#include <QRandomGenerator>
#include <algorithm>
#include <exception>

namespace qm {

namespace {
constexpr int kTagRange = 999999; // tags 0..999998

QString ExceptionText(const std::exception& e) { return QString::fromUtf8(e.what()); }
} // namespace

QString DamagedLibraryNotice()
{
    return QStringLiteral("Some pictures of the picture library are damaged and cannot be shown. The face challenge "
                          "leaves them out; replace the picture library with a sound copy when you can.");
}

TGridBuilder::TGridBuilder(TLibraryManager& library, QRandomGenerator& rng)
    : FLibrary(library), FRng(rng)
{
}

// Example for a 3x3 mode with n = 1: the decoy minimum is 12 - 1 = 11, so a decoy pool of 10 is
// refilled.
void TGridBuilder::CheckSession(int mode, int n)
{
    const TChallengeLayout layout = LayoutOf(mode);
    const int minimum = layout.DecoyMinimum(n);
    if (FLibrary.GetSessionCount() < minimum) {
        // This is main plus community pictures minus the community ones flagged used; when it is
        // below the minimum, the community flags are cleared before the refill.
        const int unflagged = FLibrary.GetMainCount() + FLibrary.GetCommunityCount() - FLibrary.CommunityUsedCount();
        if (unflagged < minimum) {
            try {
                FLibrary.ResetCommunityUsed();
            } catch (const std::exception& e) {
                LogFileAdd(QStringLiteral("TGridBuilder.CheckSession: the used flags of the decoys were not reset: ")
                           + ExceptionText(e));
                // When clearing the stored flags fails, only the in-memory flags of both the main
                // and community lists are cleared.
                for (const TImageList* list : {&FLibrary.Main(), &FLibrary.Community()})
                    for (const auto& p : *list)
                        p->SetUsed(false);
            }
        }
        FLibrary.RefillSession();
    }
    if (FLibrary.GetUserSessionCount() < n) {
        // These are own faces not yet flagged used; when there are too few, the personal flags are
        // cleared, with the same in-memory fallback as above.
        if (FLibrary.GetPersonalCount() - FLibrary.PersonalUsedCount() < n) {
            try {
                FLibrary.ResetPersonalUsed();
            } catch (const std::exception& e) {
                LogFileAdd(QStringLiteral("TGridBuilder.CheckSession: the used flags of the own faces were not reset: ")
                           + ExceptionText(e));
                for (const auto& p : FLibrary.Personal())
                    p->SetUsed(false);
            }
        }
        FLibrary.RefillUserSession();
    }
    // Still short of n after the refill: placeholders are added so every own-face cell can be
    // filled.
    if (FLibrary.GetUserSessionCount() < n)
        FLibrary.AddPlaceholdersToUserSession(n, FRng);
}

void TGridBuilder::MarkUsedLogged(TImageObject& picture)
{
    // A picture with a negative ID and a type other than iotEmpty gets only its in-memory flag;
    // iotEmpty pictures still go to FLibrary.MarkUsed.
    if (picture.ID() < 0 && picture.AType() != iotEmpty) {
        picture.SetUsed(true); // a drawn stand-in has no row
        return;
    }
    try {
        FLibrary.MarkUsed(picture);
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("TGridBuilder.Build: the used flag of a picture was not stored: ") + ExceptionText(e));
        picture.SetUsed(true);
    }
}

TImageObjectPtr TGridBuilder::TakeShowable(bool own, int& skipped)
{
    // Ends when a showable picture comes out, when the pool is empty or when a take yields null; a
    // damaged picture is not put back.
    for (;;) {
        const int count = own ? FLibrary.GetUserSessionCount() : FLibrary.GetSessionCount();
        if (count <= 0)
            return nullptr;
        const int at = FRng.bounded(count);
        TImageObjectPtr picture = own ? FLibrary.TakeFromUserSession(at) : FLibrary.TakeFromSession(at);
        if (!picture)
            return nullptr;
        if (FLibrary.IsShowable(*picture))
            return picture;
        ++skipped; // a damaged picture counts as absent
    }
}

// Runs when the decoy pool is empty. It draws from the full main and community lists, skipping
// pictures flagged Damaged and preferring ones this grid does not show yet.
TImageObjectPtr TGridBuilder::FallbackDecoy(const std::vector<TGridCell>& cells, int& skipped)
{
    std::vector<TImageObjectPtr> fresh; // not in this grid yet
    std::vector<TImageObjectPtr> shown;
    for (const TImageList* list : {&FLibrary.Main(), &FLibrary.Community()})
        for (const auto& p : *list) {
            if (p->Damaged())
                continue;
            const bool inGrid = std::any_of(cells.begin(), cells.end(),
                                            [&p](const TGridCell& c) { return c.Picture == p; });
            (inGrid ? shown : fresh).push_back(p);
        }
    // prefer pictures this grid does not show yet
    for (std::vector<TImageObjectPtr>* from : {&fresh, &shown}) {
        while (!from->empty()) {
            const auto at = size_t(FRng.bounded(int(from->size())));
            TImageObjectPtr picture = (*from)[at];
            if (FLibrary.IsShowable(*picture))
                return picture;
            ++skipped;
            // A picture that fails IsShowable is erased from the candidates, so each one is tested
            // at most once.
            from->erase(from->begin() + qsizetype(at));
        }
    }
    // no showable library picture at all: a drawn face that is nobody's
    if (FDrawn.size() < 24) {
        // Each new drawn face gets a seed from FRng and its index among the drawn faces, up to 24
        // of them.
        const TDecoyPortrait portrait = TDecoyGenerator(FRng.generate()).Generate(int(FDrawn.size()));
        auto picture = std::make_shared<TImageObject>();
        picture->SetImage(portrait.Image);
        picture->SetImageTag(portrait.Tag);
        picture->SetDateCreated(TImageObject::FixedDateCreated);
        picture->SetAType(iotMain);
        FDrawn.push_back(picture);
        return picture;
    }
    // Once 24 drawn faces exist, one is reused at random, so drawn decoys may repeat within a
    // grid.
    return FDrawn[size_t(FRng.bounded(int(FDrawn.size())))];
}

// Example for iqm4x4 with n = 2: of the 16 cells, two own-face cells are drawn from cells not in
// FBanned, and the other 14 get decoys.
TChallengeGrid TGridBuilder::Build(int mode, int n)
{
    const TChallengeLayout layout = LayoutOf(mode);
    const int cellCount = layout.Cells();
    // A negative n gives no own faces, and an n above the cell count fills every cell with own
    // faces.
    n = std::clamp(n, 0, cellCount);
    CheckSession(mode, n);

    TChallengeGrid grid;
    grid.Cells.resize(size_t(cellCount));
    std::vector<int> remaining(static_cast<size_t>(cellCount));
    for (int i = 0; i < cellCount; ++i)
        remaining[size_t(i)] = i;

    // Keeps the newest n entries, which are the own-face cells the previous Build appended when it
    // used the same n.
    while (int(FBanned.size()) > n)
        FBanned.pop_front();

    // own faces, away from the own-face cells of the last grid
    int skipped = 0; // damaged pictures met on the way
    std::vector<int> placed;
    for (int k = 0; k < n; ++k) {
        std::vector<int> allowed;
        for (int cell : remaining)
            if (std::find(FBanned.begin(), FBanned.end(), cell) == FBanned.end())
                allowed.push_back(cell);
        // If every remaining cell is banned, the ban is dropped rather than leave an own face
        // unplaced.
        const auto& from = allowed.empty() ? remaining : allowed;
        const int cell = from[size_t(FRng.bounded(int(from.size())))];
        remaining.erase(std::find(remaining.begin(), remaining.end(), cell));
        placed.push_back(cell);

        TImageObjectPtr picture = TakeShowable(true, skipped);
        if (!picture) { // only when own faces are damaged; keep the grid whole anyway
            FLibrary.AddPlaceholdersToUserSession(1, FRng);
            picture = FLibrary.TakeFromUserSession(FLibrary.GetUserSessionCount() - 1);
        }
        MarkUsedLogged(*picture);
        grid.Cells[size_t(cell)] = {picture, int(FRng.bounded(kTagRange))};
    }
    for (int cell : placed)
        FBanned.push_back(cell);
    grid.OwnCells = placed;
    std::sort(grid.OwnCells.begin(), grid.OwnCells.end());

    // decoys in the other cells
    int repeated = 0;
    while (!remaining.empty()) {
        const int at = FRng.bounded(int(remaining.size()));
        const int cell = remaining[size_t(at)];
        remaining.erase(remaining.begin() + at);
        TImageObjectPtr picture = TakeShowable(false, skipped);
        if (!picture) {
            picture = FallbackDecoy(grid.Cells, skipped);
            ++repeated;
        }
        MarkUsedLogged(*picture);
        grid.Cells[size_t(cell)] = {picture, int(FRng.bounded(kTagRange))};
    }
    if (repeated > 0) {
        grid.DecoysShort = true;
        LogFileAdd(QStringLiteral("TGridBuilder.Build: the decoy pool is too small for the grid; %1 of %2 decoys "
                                  "repeat library pictures")
                       .arg(repeated)
                       .arg(cellCount - n));
    }
    if (skipped > 0) {
        grid.SkippedPictures = skipped;
        LogFileAdd(QStringLiteral("TGridBuilder.Build: %1 damaged pictures were left out of the grid; %2 damaged "
                                  "pictures are known")
                       .arg(skipped)
                       .arg(FLibrary.DamagedPictureCount()));
    }
    if (FLibrary.TakeDamageNotice())
        ShowWarningMessage(DamagedLibraryNotice());
    return grid;
}

} // namespace qm
