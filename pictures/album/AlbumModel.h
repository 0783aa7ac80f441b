#pragma once
#include "pictures/album/SplashImageStore.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace qm {
class TSqliteConnection;

enum TAlbumShieldMode { asmPreview = 0, asmOptions = 1, asmRestricted = 2 };
enum TCurrentGrid { cgSeasonal = 0, cgPersonal = 1 };

// One picture of an album list, as the album shows it.
struct TSplashImage {
    QImage Bitmap; // reduced to the cell
    int ID = -1;   // SPLASHIMAGES.ID
    bool Selected = false;
};

// Which rows the album's Personal list shows: the user's covers (newest
// first), or one partner's pictures, read-only.
struct TAlbumSource {
    static TAlbumSource Covers() { return {}; }
    static TAlbumSource Partner(const QString& code) { return {true, code}; }
    bool IsPartner = false;
    QString Code;
};

// The album of lock-screen pictures without its window: the Personal and
// Seasonal lists, picks, the remembered picture, delete with one undo and
// the result handed to the opener. Works on one connection (UI thread).
class TAlbumModel {
public:
    TAlbumModel(TSqliteConnection& db, TAlbumSource source);

    const TAlbumSource& Source() const { return FSource; }
    const std::vector<TSplashImage>& List(TCurrentGrid grid) const { return grid == cgPersonal ? FPersonal : FSeasonal; }
    int PickCount(TCurrentGrid grid) const { return grid == cgPersonal ? FCheckedImagesCount : FSeasonalCheckedImagesCount; }

    // --- loading ---------------------------------------------------------
    // Empties the list and loads its rows one by one, each decoded within
    // the decoding limits and reduced to fit inside cell (device pixels).
    // A row that cannot be decoded is left out. afterRow runs after every
    // row; loading stops early once a close was asked for.
    void LoadList(TCurrentGrid grid, const QSize& cell, const std::function<void()>& afterRow = {});
    bool StillLoading() const { return FStillLoading; }

    // --- modes and picks ---------------------------------------------------
    TAlbumShieldMode Mode() const { return FMode; }
    // asmRestricted is for good: a restricted album never leaves it.
    void SetMode(TAlbumShieldMode mode);
    bool IsRestricted() const { return FMode == asmRestricted; }
    TCurrentGrid CurrentGrid() const { return FCurrentGrid; }
    void SetCurrentGrid(TCurrentGrid grid) { FCurrentGrid = grid; }
    bool SelectFacesPressed() const { return FSelectFacesPressed; }
    int FirstCheckedImageID() const { return FFirstCheckedImageID; }

    // Whether the grid takes taps (the Personal grid of a restricted album
    // does not).
    bool TakesTaps(TCurrentGrid grid) const { return !(grid == cgPersonal && IsRestricted()); }
    // A tap on picture index of the grid's list. False when nothing happened.
    bool Tap(TCurrentGrid grid, int index);
    // Several at once on or off; off unpicks every picture of both lists.
    void ToggleSelectFaces();
    // Picks (true) or unpicks every picture of the list.
    void SetArrayState(TCurrentGrid grid, bool checked);
    // Pick all: several at once on; by the focused row's picture, picks
    // every picture of the current list (when it was not picked) or unpicks
    // them all. Returns whether all are picked now; none for an empty list.
    std::optional<bool> PickAll(int focusedRow);

    // --- delete and undo ---------------------------------------------------
    // Deletes the picked pictures of the current list. Each deleted row is
    // kept, as stored, for undo (only the last). A picture whose delete
    // failed stays listed. Gives the number of failed deletes.
    int DeletePicked();
    bool HasUndo() const { return FLastDeleted.has_value(); }
    // The list the held picture came from.
    TCurrentGrid UndoGrid() const { return FLastDeletedGrid; }
    // Unpicks the Personal list; when a deleted picture is held, stores its
    // row again (same bytes and columns) and gives the list to reload.
    // False when the row could not be stored again (it stays held).
    enum class TUndoResult { urNothing, urRestored, urFailed };
    TUndoResult Undo();

    // --- closing -------------------------------------------------------------
    // The picture remembered for preview and editing, at full size (null
    // when there is none or its row is gone).
    QImage RememberedPicture() const;
    // Closing by tag (1 forward, 2 back). While a list is loading the wish
    // is kept and false returned; else the result is set and true returned.
    bool RequestClose(int tag);
    bool WantToClose() const { return FWantToClose; }
    // After loading: the kept wish is carried out; true when the album is
    // to close now.
    bool FinishLoading();
    // 1 (forward, nothing remembered), 11 (forward with ResultBitmap), 8 (back).
    int ModalResult() const { return FModalResult; }
    const QImage& ResultBitmap() const { return FResultBitmap; }

private:
    std::vector<TSplashImage>& ListOf(TCurrentGrid grid) { return grid == cgPersonal ? FPersonal : FSeasonal; }
    int& CountOf(TCurrentGrid grid) { return grid == cgPersonal ? FCheckedImagesCount : FSeasonalCheckedImagesCount; }
    void Recount(TCurrentGrid grid);
    bool IsPicked(int id) const;
    int FirstPicked(TCurrentGrid grid) const;
    void KeepRememberedPicked(TCurrentGrid preferred);
    void CloseWith(int tag);

    TSqliteConnection& FDb;
    TAlbumSource FSource;
    std::vector<TSplashImage> FPersonal;
    std::vector<TSplashImage> FSeasonal;
    TAlbumShieldMode FMode = asmPreview;
    TCurrentGrid FCurrentGrid = cgSeasonal;
    bool FSelectFacesPressed = false;
    int FCheckedImagesCount = 0;
    int FSeasonalCheckedImagesCount = 0;
    int FFirstCheckedImageID = -1;
    std::optional<TSplashRow> FLastDeleted;
    TCurrentGrid FLastDeletedGrid = cgPersonal;
    bool FStillLoading = false;
    bool FWantToClose = false;
    int FWayToClose = 0;
    int FModalResult = 0;
    QImage FResultBitmap;
};

} // namespace qm
