/*
 * Holds the album's two picture lists read from SPLASHIMAGES, together with the rules for picking,
 * deleting and closing. LoadList fills one list from the statement that QueryOf chooses. Tap,
 * PickAll and ToggleSelectFaces change picks, keep the per-list counts through Recount or
 * SetArrayState, and keep FFirstCheckedImageID on a picture that is still picked. DeletePicked
 * holds the last deleted row for Undo. Closing is deferred while loading: RequestClose keeps the
 * wish, LoadList stops at the next row, and FinishLoading then carries the wish out through
 * CloseWith.
 */
#include "pictures/album/AlbumModel.h"
#include "core/LogFile.h"
#include "core/db/SqliteConnection.h"
#include "core/images/ImageDecode.h"
#include "pictures/effects/BitmapHelpers.h"

namespace qm {
namespace {

// The statement of a list: its text and parameters.
struct TListQuery {
    QString Sql;
    QVariantMap Params;
};

// Seasonal rows come from the season code whatever the source. A partner source uses its code as a
// LIKE pattern, passed through EscapeLike to match the ESCAPE clause, and takes only rows whose
// NAMEDATE starts with QMI. Any other source gets the user's own rows, newest first.
TListQuery QueryOf(TCurrentGrid grid, const TAlbumSource& source)
{
    if (grid == cgSeasonal)
        return {QStringLiteral("SELECT ID,IMG FROM SPLASHIMAGES WHERE TYPE_USER = 0 AND CODE = :CODE ORDER BY ID DESC"),
                {{QStringLiteral("CODE"), kSeasonCode}}};
    if (source.IsPartner)
        return {QStringLiteral("SELECT ID,IMG FROM SPLASHIMAGES WHERE CODE LIKE :CODE ESCAPE '\\' "
                               "AND NAMEDATE LIKE 'QMI%' ORDER BY ID"),
                {{QStringLiteral("CODE"), EscapeLike(source.Code)}}};
    return {QStringLiteral("SELECT ID,IMG FROM SPLASHIMAGES WHERE TYPE_USER = 1 ORDER BY ID DESC"), {}};
}

} // namespace

TAlbumModel::TAlbumModel(TSqliteConnection& db, TAlbumSource source) : FDb(db), FSource(std::move(source))
{
    // A partner album starts restricted, and SetMode then keeps it restricted.
    if (FSource.IsPartner)
        FMode = asmRestricted;
}

void TAlbumModel::LoadList(TCurrentGrid grid, const QSize& cell, const std::function<void()>& afterRow)
{
    std::vector<TSplashImage>& list = ListOf(grid);
    list.clear();
    // The pick count is cleared together with the list, so the count never exceeds the list while
    // it refills.
    CountOf(grid) = 0;
    FStillLoading = true;
    try {
        const TListQuery q = QueryOf(grid, FSource);
        auto st = FDb.Prepare(q.Sql);
        for (auto it = q.Params.cbegin(); it != q.Params.cend(); ++it)
            st.Bind(it.key(), it.value());
        // FWantToClose can be set by RequestClose during the event processing that afterRow may
        // run, so loading stops after the current row.
        while (!FWantToClose && st.Next()) {
            const int id = int(st.Int(0));
            ImageDecode::TResult decoded = ImageDecode::Decode(st.Blob(1));
            if (!decoded.Ok()) {
                LogFileAdd(QStringLiteral("TAlbumShield.LoadList: picture %1 left out: %2").arg(id).arg(decoded.Refusal));
                continue;
            }
            TSplashImage picture;
            picture.ID = id;
            picture.Bitmap = ResizeBitmap(decoded.Image, cell.width(), cell.height(), false);
            // The full-size decode is dropped at once; only the reduced bitmap stays in the list.
            decoded.Image = QImage();
            list.push_back(std::move(picture));
            if (afterRow)
                afterRow();
        }
    } catch (const std::exception& e) {
        // A failed prepare, bind or read ends loading; the rows read so far stay listed.
        LogFileAdd(QStringLiteral("TAlbumShield.LoadList: ") + QString::fromUtf8(e.what()));
    }
    FStillLoading = false;
}

void TAlbumModel::SetMode(TAlbumShieldMode mode)
{
    if (FMode == asmRestricted)
        return;
    FMode = mode;
}

void TAlbumModel::Recount(TCurrentGrid grid)
{
    int n = 0;
    for (const TSplashImage& p : ListOf(grid))
        n += p.Selected ? 1 : 0;
    CountOf(grid) = n;
}

bool TAlbumModel::IsPicked(int id) const
{
    for (const auto* list : {&FPersonal, &FSeasonal})
        for (const TSplashImage& p : *list)
            if (p.ID == id && p.Selected)
                return true;
    return false;
}

int TAlbumModel::FirstPicked(TCurrentGrid grid) const
{
    for (const TSplashImage& p : List(grid))
        if (p.Selected)
            return p.ID;
    return -1;
}

void TAlbumModel::KeepRememberedPicked(TCurrentGrid preferred)
{
    // The remembered picture is always one that is still picked.
    if (FFirstCheckedImageID >= 0 && IsPicked(FFirstCheckedImageID))
        return;
    // Otherwise the first pick of the preferred list is used, then the first pick of the other
    // list; the result is -1 when nothing is picked anywhere.
    FFirstCheckedImageID = FirstPicked(preferred);
    if (FFirstCheckedImageID < 0)
        FFirstCheckedImageID = FirstPicked(preferred == cgPersonal ? cgSeasonal : cgPersonal);
}

bool TAlbumModel::Tap(TCurrentGrid grid, int index)
{
    std::vector<TSplashImage>& list = ListOf(grid);
    if (!TakesTaps(grid) || index < 0 || index >= int(list.size()))
        return false;
    // The new state comes from before the reset. With several-at-once off, tapping the picked
    // picture unpicks it, and tapping another picture moves the single pick there.
    const bool newState = !list[size_t(index)].Selected;
    if (!FSelectFacesPressed)
        for (TSplashImage& p : list)
            p.Selected = false;
    list[size_t(index)].Selected = newState;
    Recount(grid);
    const int count = CountOf(grid);
    // Any pick gives the options mode and none gives the preview mode; a restricted album stays
    // restricted.
    SetMode(count != 0 ? asmOptions : asmPreview);
    // The first pick of a fresh selection becomes the remembered picture. For example, picking ID
    // 7 alone remembers 7, and a later second pick keeps 7 for as long as 7 stays picked.
    if (newState && count == 1)
        FFirstCheckedImageID = list[size_t(index)].ID;
    else
        KeepRememberedPicked(grid);
    FCurrentGrid = grid;
    return true;
}

void TAlbumModel::ToggleSelectFaces()
{
    FSelectFacesPressed = !FSelectFacesPressed;
    if (!FSelectFacesPressed) {
        SetArrayState(cgPersonal, false);
        SetArrayState(cgSeasonal, false);
        FFirstCheckedImageID = -1;
        SetMode(asmPreview);
    }
}

void TAlbumModel::SetArrayState(TCurrentGrid grid, bool checked)
{
    for (TSplashImage& p : ListOf(grid))
        p.Selected = checked;
    CountOf(grid) = checked ? int(ListOf(grid).size()) : 0;
}

std::optional<bool> TAlbumModel::PickAll(int focusedRow)
{
    // Several-at-once is switched on even when the call then returns none.
    FSelectFacesPressed = true;
    std::vector<TSplashImage>& list = ListOf(FCurrentGrid);
    // With no focused row, row 0 is used; the picked state of that row decides whether all are
    // picked or all are unpicked.
    const int row = focusedRow < 0 ? 0 : focusedRow;
    if (row >= int(list.size()) || !TakesTaps(FCurrentGrid))
        return std::nullopt;
    const bool pickAll = !list[size_t(row)].Selected;
    SetArrayState(FCurrentGrid, pickAll);
    SetMode(pickAll ? asmOptions : asmPreview);
    KeepRememberedPicked(FCurrentGrid);
    return pickAll;
}

int TAlbumModel::DeletePicked()
{
    if (IsRestricted())
        return 0;
    std::vector<TSplashImage>& list = ListOf(FCurrentGrid);
    int failed = 0;
    for (auto it = list.begin(); it != list.end();) {
        if (!it->Selected) {
            ++it;
            continue;
        }
        std::optional<TSplashRow> row;
        try {
            // The row is read before it is deleted so it can be restored. A read that throws
            // leaves row empty and counts as a failed delete.
            row = ReadSplashRow(FDb, it->ID);
        } catch (const std::exception& e) {
            LogFileAdd(QStringLiteral("TAlbumShield.DeleteButton1Click: ") + QString::fromUtf8(e.what()));
        }
        if (row && DeleteSplashRow(FDb, it->ID)) {
            // Each successful delete replaces the held row, so only the last one can be undone.
            FLastDeleted = std::move(row);
            FLastDeletedGrid = FCurrentGrid;
            it = list.erase(it);
        } else {
            ++failed;
            it->Selected = false;
            ++it;
        }
    }
    // Pictures whose delete failed are unpicked too, so the list ends with no picks.
    for (TSplashImage& p : list)
        p.Selected = false;
    CountOf(FCurrentGrid) = 0;
    FFirstCheckedImageID = -1;
    SetMode(asmPreview);
    return failed;
}

TAlbumModel::TUndoResult TAlbumModel::Undo()
{
    if (IsRestricted())
        return TUndoResult::urNothing;
    // Personal picks are dropped first, then the remembered picture is moved, preferring a
    // Seasonal pick.
    SetArrayState(cgPersonal, false);
    KeepRememberedPicked(cgSeasonal);
    SetMode(asmPreview);
    if (!FLastDeleted)
        return TUndoResult::urNothing;
    if (AddSplashRowToDB(FDb, *FLastDeleted) < 0)
        return TUndoResult::urFailed;
    // The row is held until it is stored again; a failed store keeps it for another try.
    FLastDeleted.reset();
    return TUndoResult::urRestored;
}

QImage TAlbumModel::RememberedPicture() const
{
    return FFirstCheckedImageID < 0 ? QImage() : LoadSplashBitmapFromDB(FDb, FFirstCheckedImageID);
}

void TAlbumModel::CloseWith(int tag)
{
    FResultBitmap = QImage();
    if (tag == 1) {
        FResultBitmap = RememberedPicture();
        // A remembered picture whose row is gone gives no picture: that is
        // a close without one.
        FModalResult = FResultBitmap.isNull() ? 1 : 11;
    } else {
        FModalResult = 8;
    }
}

bool TAlbumModel::RequestClose(int tag)
{
    if (FStillLoading) {
        // Any tag other than 1 is kept as back.
        FWayToClose = tag == 1 ? 1 : 8;
        FWantToClose = true;
        return false;
    }
    CloseWith(tag);
    return true;
}

bool TAlbumModel::FinishLoading()
{
    if (!FWantToClose)
        return false;
    // The kept wish is replayed as forward (1) or back (2), which CloseWith turns into results
    // 1/11 or 8.
    CloseWith(FWayToClose == 1 ? 1 : 2);
    return true;
}

} // namespace qm
