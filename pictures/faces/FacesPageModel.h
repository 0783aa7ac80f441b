#pragma once
#include "pictures/faces/FaceGridModel.h"

#include <QString>
#include <functional>

namespace qm {

// The Add page of the faces window without a window: the two grids over
// the picture library's lists and every change of the lists: finishing an
// added or edited face, moving a face to the other list, deleting (one
// face, the picked faces, a whole list), restoring the face deleted last,
// tagging a face and the tag-and-name filter.
//
// A change that fails in the database leaves lists, grids and face as they
// were; the failure is logged and LastError() says what went wrong (the
// window shows it). Every change that succeeds refills the grids it
// touched.
class TFacesPageModel {
public:
    // Writes a sync part after a new Familiar face (CreateSyncDB unless
    // set); its failure is ignored.
    using TSyncWriter = std::function<bool()>;

    explicit TFacesPageModel(TLibraryManager& library, TSyncWriter syncWriter = {});

    TLibraryManager& Library() { return FLibrary; }
    TFaceGridModel& Grid(TCurrentAddTabMode mode) { return mode == catPersonal ? FPersonal : FCommunity; }
    const TImageList& List(TCurrentAddTabMode mode) const;
    static TCurrentAddTabMode ModeOf(const TImageObject& face) { return face.AType() == iotCustom ? catCommunity : catPersonal; }

    // Refills one grid or both from the library's lists.
    void Refill(TCurrentAddTabMode mode);
    void RefillBoth();

    // A new face for the list, not yet stored (ID -1, dated now).
    static TImageObjectPtr NewFace(TCurrentAddTabMode mode);

    // Finishing an edit after the editor stored the face.
    void PersonalImageAddFinish(const TImageObjectPtr& face); // + one sync part
    void CommunityImageAddFinish(const TImageObjectPtr& face);

    // Moves a face to the other list: the row gets the other IMGTYPE and a
    // new DATECREATED; tag, name and picture stay; no sync part.
    bool MoveToOtherList(TImageObject* face);
    // Deletes one face (the drag onto the bin); it becomes the face to
    // restore.
    bool DeleteFace(TImageObject* face);
    // Deletes the picked faces of a list, from the last picked to the first,
    // so the first picked one becomes the face to restore. Returns the
    // number deleted; a face whose delete failed stays (and stays picked).
    int DeleteSelected(TCurrentAddTabMode mode);
    // The face deleted last, kept in memory for one restore (nullptr: none).
    const TImageObjectPtr& LastDeleted() const { return FLastDeleted; }
    bool CanRestore() const { return FLastDeleted != nullptr; }
    // Stores the face deleted last as a new row (new ID and row identity,
    // same kind, tag, name and picture) and adds it to its list.
    bool Restore();
    // Deletes every row of a list in one statement; the list is emptied
    // only after it committed. The face to restore stays.
    bool DeleteAll(TCurrentAddTabMode mode);
    // Stores a face's tag code and name without renewing its date.
    bool SetTagAndName(TImageObject* face, const QString& tag, const QString& name);
    // Reloads both lists with the tag and name filter (empty or "---" and
    // "----": no filter) and keeps it in the library.
    bool ApplyFilter(const QString& tag, const QString& name);
    // Clears a filter in force and reloads both lists; true when there was
    // one.
    bool ClearFilter();

    QString LastError() const { return FLastError; }
    // The list's own pointer to a face (nullptr when no list holds it).
    TImageObjectPtr Shared(const TImageObject* face) const;

private:
    bool Fail(const QString& text);
    bool LoadPicture(TImageObject& face);

    TLibraryManager& FLibrary;
    TSyncWriter FSyncWriter;
    TFaceGridModel FPersonal;
    TFaceGridModel FCommunity;
    TImageObjectPtr FLastDeleted;
    QString FLastError;
};

} // namespace qm
