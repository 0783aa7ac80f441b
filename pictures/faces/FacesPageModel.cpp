/*
 * Carries out the Add page's list changes against the picture library and the database, then
 * refills the grids. Most changes follow one order: clear LastError, find the list's own pointer
 * through Shared, make sure the picture is in memory with LoadPicture, write the database, and
 * only after that write succeeds change the library's lists and refill the matching
 * TFaceGridModel. A failing step goes through Fail, which logs, records the message and returns
 * false. FLastDeleted holds the face deleted last by DeleteFace or DeleteSelected, so Restore can
 * store it again as a new row.
 */
#include "pictures/faces/FacesPageModel.h"
#include "core/DayNumber.h"
#include "core/LogFile.h"
#include "core/db/SqliteConnection.h"
#include "core/sync/SyncPartWriter.h"

#include <algorithm>

namespace qm {

// An empty writer falls back to CreateSyncDB, so FSyncWriter can always be called; the two grids
// bind to the library's PersonalArray and CommunityArray.
TFacesPageModel::TFacesPageModel(TLibraryManager& library, TSyncWriter syncWriter)
    : FLibrary(library), FSyncWriter(syncWriter ? std::move(syncWriter) : TSyncWriter(&CreateSyncDB)),
      FPersonal(catPersonal, library.PersonalArray), FCommunity(catCommunity, library.CommunityArray)
{
}

const TImageList& TFacesPageModel::List(TCurrentAddTabMode mode) const
{
    return mode == catPersonal ? FLibrary.Personal() : FLibrary.Community();
}

void TFacesPageModel::Refill(TCurrentAddTabMode mode) { Grid(mode).Fill(List(mode)); }

void TFacesPageModel::RefillBoth()
{
    Refill(catPersonal);
    Refill(catCommunity);
}

bool TFacesPageModel::LoadPicture(TImageObject& face)
{
    // faces are listed without their pictures; every store writes the
    // picture, and a deleted face keeps it for its restore
    if (!face.Image().isNull())
        return true;
    // Reads only when the picture is missing; a read error becomes LastError and false, so callers
    // stop before any store.
    try {
        face.GetImage();
        return true;
    } catch (const std::exception& e) {
        return Fail(QStringLiteral("The face's picture could not be read: %1").arg(QString::fromUtf8(e.what())));
    }
}

bool TFacesPageModel::Fail(const QString& text)
{
    // Returns false so callers can end with return Fail(...).
    FLastError = text;
    LogFileAdd(QStringLiteral("TBaseMainForm: ") + text);
    return false;
}

TImageObjectPtr TFacesPageModel::Shared(const TImageObject* face) const
{
    // Linear search by address over both lists; the returned pointer keeps the face alive after it
    // leaves its list.
    for (const TImageList* list : {&FLibrary.Personal(), &FLibrary.Community()})
        for (const auto& p : *list)
            if (p.get() == face)
                return p;
    return nullptr;
}

TImageObjectPtr TFacesPageModel::NewFace(TCurrentAddTabMode mode)
{
    auto face = std::make_shared<TImageObject>();
    face->SetAType(mode == catPersonal ? iotUser : iotCustom);
    // ID -1 marks a face not yet stored; both finish methods ignore such faces.
    face->SetID(-1);
    face->SetDateCreated(NowAsStamp());
    face->SetUsed(false);
    return face;
}

void TFacesPageModel::PersonalImageAddFinish(const TImageObjectPtr& face)
{
    if (!face || face->ID() < 0)
        return; // the editor did not store it
    FLibrary.AddPicture(face);
    FLibrary.ClearSession();
    Refill(catPersonal);
    // The sync part is written after the list is refilled, and its failure is only logged.
    if (!FSyncWriter())
        LogFileAdd(QStringLiteral("TBaseMainForm.PersonalImageAddFinish: no sync part written"));
}

void TFacesPageModel::CommunityImageAddFinish(const TImageObjectPtr& face)
{
    if (!face || face->ID() < 0)
        return;
    FLibrary.AddPicture(face);
    FLibrary.ClearSession();
    Refill(catCommunity);
}

bool TFacesPageModel::MoveToOtherList(TImageObject* face)
{
    FLastError.clear();
    if (!face || (face->AType() != iotUser && face->AType() != iotCustom) || !Shared(face))
        return false;
    if (!LoadPicture(*face))
        return false;
    const TImageObjectType was = face->AType();
    // Flips iotUser and iotCustom; if the store fails, the old type is put back, so the face
    // matches the list it still sits in.
    face->SetAType(was == iotUser ? iotCustom : iotUser);
    if (!face->StoreToDB(false)) {
        face->SetAType(was);
        return Fail(QStringLiteral("The face could not be moved; it stays where it was."));
    }
    face->SetDateCreated(NowAsStamp());
    // held owns the face while it is out of the library's lists.
    TImageObjectPtr held = FLibrary.RemovePicture(face);
    FLibrary.AddPicture(held);
    FLibrary.ClearSession();
    // Both grids refill because the face left one list and joined the other.
    RefillBoth();
    return true;
}

bool TFacesPageModel::DeleteFace(TImageObject* face)
{
    FLastError.clear();
    TImageObjectPtr held = Shared(face);
    if (!held)
        return false;
    // Read before deleting, so the grid of the face's own list is the one refilled.
    const TCurrentAddTabMode mode = ModeOf(*held);
    if (!LoadPicture(*held))
        return false;
    if (!FLibrary.DeletePicture(held.get()))
        return Fail(QStringLiteral("The face could not be deleted; it stays in the list."));
    held->SetID(-1); // a restore inserts a new row
    FLastDeleted = held;
    Refill(mode);
    return true;
}

int TFacesPageModel::DeleteSelected(TCurrentAddTabMode mode)
{
    FLastError.clear();
    const std::vector<TImageObject*> picked = Grid(mode).SelectedFaces();
    int deleted = 0;
    int failed = 0;
    // Walking back to front leaves the first picked face in FLastDeleted.
    for (auto it = picked.rbegin(); it != picked.rend(); ++it) {
        TImageObjectPtr held = Shared(*it);
        if (!held)
            continue;
        if (!LoadPicture(*held) || !FLibrary.DeletePicture(held.get())) {
            ++failed;
            continue;
        }
        held->SetID(-1);
        FLastDeleted = held;
        ++deleted;
    }
    // Refill drops picks of faces that left the list; the remaining picks are cleared only when
    // nothing failed, so failed faces stay picked for another try.
    Refill(mode);
    if (failed == 0)
        Grid(mode).SetAllSelected(false);
    else
        Fail(failed == 1 ? QStringLiteral("A face could not be deleted; it stays in the list.")
                         : QStringLiteral("%1 faces could not be deleted; they stay in the list.").arg(failed));
    return deleted;
}

bool TFacesPageModel::Restore()
{
    FLastError.clear();
    if (!FLastDeleted)
        return false;
    // The picture was loaded before the delete; without it there is nothing to store.
    if (FLastDeleted->Image().isNull())
        return Fail(QStringLiteral("The deleted face had no readable picture; it cannot be restored."));
    // Set again so the store inserts a new row.
    FLastDeleted->SetID(-1);
    if (!FLastDeleted->StoreToDB(false))
        return Fail(QStringLiteral("The face could not be restored."));
    FLastDeleted->SetDateCreated(NowAsStamp());
    FLibrary.AddPicture(FLastDeleted);
    FLibrary.ClearSession();
    // Cleared only after success, so a failed restore can be tried again while a successful one
    // allows no second restore.
    FLastDeleted = nullptr;
    // Both grids refill because the face may belong to either list.
    RefillBoth();
    return true;
}

bool TFacesPageModel::DeleteAll(TCurrentAddTabMode mode)
{
    FLastError.clear();
    try {
        TSqliteConnection& db = LibraryUserDB();
        // The library's list is changed only after Commit returns; an exception before that leaves
        // the lists as they were.
        TSqliteTransaction tx(db);
        // The IMGTYPE in the statement is chosen by mode.
        db.Exec(mode == catPersonal ? QStringLiteral("DELETE FROM USERIMAGE WHERE IMGTYPE=0")
                                    : QStringLiteral("DELETE FROM USERIMAGE WHERE IMGTYPE=1"));
        tx.Commit();
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("TBaseMainForm.DeleteAll error: ") + QString::fromUtf8(e.what()));
        return Fail(QStringLiteral("The faces could not be deleted: %1").arg(QString::fromUtf8(e.what())));
    }
    // A copy, because RemovePicture changes the library's list during the loop.
    const TImageList gone = List(mode);
    for (const auto& face : gone)
        FLibrary.RemovePicture(face.get());
    Refill(mode);
    return true;
}

bool TFacesPageModel::SetTagAndName(TImageObject* face, const QString& tag, const QString& name)
{
    FLastError.clear();
    if (!face || !LoadPicture(*face))
        return false;
    // The old values are kept to undo the in-memory change if the store fails.
    const QString oldTag = face->ImageTag();
    const QString oldName = face->AName();
    face->SetImageTag(tag);
    face->SetAName(name);
    if (!face->StoreToDB(true)) {
        face->SetImageTag(oldTag);
        face->SetAName(oldName);
        return Fail(QStringLiteral("The tag could not be saved; the face keeps its old tag and name."));
    }
    return true;
}

bool TFacesPageModel::ApplyFilter(const QString& tag, const QString& name)
{
    FLastError.clear();
    try {
        // The reload runs first; the filter is recorded in the library only if it succeeded.
        FLibrary.LoadPersonalAndCommunityFromDB(tag, name);
    } catch (const std::exception& e) {
        return Fail(QStringLiteral("The faces could not be filtered: %1").arg(QString::fromUtf8(e.what())));
    }
    FLibrary.SetCurrentTagFilter(tag);
    FLibrary.SetCurrentNameFilter(name);
    RefillBoth();
    return true;
}

bool TFacesPageModel::ClearFilter()
{
    // Without a filter nothing is reloaded and false is returned.
    if (!FLibrary.HasFilter())
        return false;
    return ApplyFilter(QString(), QString());
}

} // namespace qm
