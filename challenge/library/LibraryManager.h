#pragma once
#include "challenge/library/ImageObject.h"

#include <QImage>
#include <QSet>
#include <QString>
#include <array>
#include <functional>
#include <vector>

class QRandomGenerator;

namespace qm {

// A cell of the faces window's grid models.
struct TGridItem {
    int idx = -1; // index into the matching picture list, -1 = none
    bool selected = false;
};
using TGridColumns = std::array<std::vector<TGridItem>, 4>;

// The picture library: library decoys, the user's own faces (Familiar),
// the user's look-alikes (LookALikes), the add-face placeholders, and the
// two pools the challenge draws from. The one instance is
// Model::LibraryManager() (challenge/ChallengeModel.h). UI thread only.
//
// Ownership: the lists and the pools share their pictures, so a pool can
// never point at a freed picture. After any reload the pools are re-pointed
// at the new pictures by kind and row ID; entries whose row is gone (or now
// flagged as used) leave the pool.
class TLibraryManager {
public:
    TLibraryManager();
    ~TLibraryManager();
    TLibraryManager(const TLibraryManager&) = delete;
    TLibraryManager& operator=(const TLibraryManager&) = delete;

    // --- loading -----------------------------------------------------
    // Both counters to 0, then the library and the user's pictures without
    // filter. Database errors are thrown (TSqlError).
    void LoadAllFromDB();
    void LoadMainFromDB();
    // The user's pictures, keeping rows whose name equals aName (ignoring
    // case; empty: all) and whose tag passes aTag (empty, "---", "----":
    // all). Rows of another IMGTYPE than 0 or 1 are in no list.
    void LoadPersonalAndCommunityFromDB(const QString& aTag = QString(), const QString& aName = QString());
    // Reads the bitmaps of all own faces and look-alikes with one query per
    // kind; each row goes to the picture with its ID.
    void LoadPersonalAndCommunityImagesFromDB();
    // The four add-face placeholders (once), from images/AddFace.png beside
    // the program.
    void LoadEmptyImages();
    void PrepareAddFaceImages();

    // --- the faces window's filter -----------------------------------
    QString CurrentTagFilter() const { return FCurrentTagFilter; }
    QString CurrentNameFilter() const { return FCurrentNameFilter; }
    void SetCurrentTagFilter(const QString& value) { FCurrentTagFilter = value; }
    void SetCurrentNameFilter(const QString& value) { FCurrentNameFilter = value; }
    bool HasFilter() const;
    // Reloads own faces and look-alikes with the filter in force.
    void ReloadWithCurrentFilter();

    // --- lists ---------------------------------------------------------
    // Every ...ByIndex gives nullptr outside 0 <= index < count.
    int GetMainCount() const { return int(FMain.size()); }
    int GetPersonalCount() const { return int(FPersonal.size()); }
    int GetCommunityCount() const { return int(FCommunity.size()); }
    int GetEmptyCount() const { return int(FEmpty.size()); }
    int GetSessionCount() const { return int(FSession.size()); }
    int GetUserSessionCount() const { return int(FUserSession.size()); }
    int GetForImportCount() const { return int(FForImport.size()); }
    int GetForImport2Count() const { return int(FForImport2.size()); }
    TImageObject* GetMainByIndex(int index) const { return At(FMain, index); }
    TImageObject* GetPersonalByIndex(int index) const { return At(FPersonal, index); }
    TImageObject* GetCommunityByIndex(int index) const { return At(FCommunity, index); }
    TImageObject* GetEmptyByIndex(int index) const { return At(FEmpty, index); }
    TImageObject* GetSessionByIndex(int index) const { return At(FSession, index); }
    TImageObject* GetUserSessionByIndex(int index) const { return At(FUserSession, index); }
    TImageObject* GetForImportByIndex(int index) const { return At(FForImport, index); }
    TImageObject* GetForImport2ByIndex(int index) const { return At(FForImport2, index); }

    const TImageList& Main() const { return FMain; }
    const TImageList& Personal() const { return FPersonal; }
    const TImageList& Community() const { return FCommunity; }
    const TImageList& Empty() const { return FEmpty; }
    TImageList& ForImport() { return FForImport; }
    TImageList& ForImport2() { return FForImport2; }

    // A stored own face or look-alike joins the end of its list.
    void AddPicture(const TImageObjectPtr& picture);
    // Deletes an own face or look-alike with its link rows and takes it out
    // of its list and both pools. False when the delete failed.
    bool DeletePicture(TImageObject* picture);
    // Takes a picture out of its list and both pools without touching the
    // database (a picture that changed kind, rows deleted all at once).
    // Gives the picture, or nullptr when no list held it.
    TImageObjectPtr RemovePicture(const TImageObject* picture);

    // --- used flags and counters -----------------------------------------
    int CommunityUsedCount() const { return FCommunityUsedCount; }
    int PersonalUsedCount() const { return FPersonalUsedCount; }
    // Flags a picture as shown, in memory and in its table, and counts it.
    // Placeholders are flagged in memory only. Throws TSqlError.
    void MarkUsed(TImageObject& picture);
    // Clears the used flags of the library pictures and look-alikes (or of
    // the own faces) in memory and in the tables; the counter goes to 0.
    void ResetCommunityUsed();
    void ResetPersonalUsed();
    // Applies the used flags listed in TMPUSEDIMG and the reset requests of
    // OPTIONS. Errors are logged.
    void UpdateUsedImages();

    // --- pools (the challenge draws from them) ------------------------------
    void ClearSession() { FSession.clear(); }
    void ClearUserSession() { FUserSession.clear(); }
    TImageList& Session() { return FSession; }
    TImageList& UserSession() { return FUserSession; }
    // The decoy pool anew: every library picture without the used flag in
    // list order, then every such look-alike.
    void RefillSession();
    // The own-face pool anew: every own face without the used flag.
    // Neither pool takes a picture flagged Damaged.
    void RefillUserSession();
    // Adds count placeholders, each drawn at random among the four, to the
    // own-face pool (a user with fewer own faces than a grid needs).
    void AddPlaceholdersToUserSession(int count, QRandomGenerator& rng);
    // Takes a picture out of a pool (nullptr outside the pool).
    TImageObjectPtr TakeFromSession(int index);
    TImageObjectPtr TakeFromUserSession(int index);

    // --- damaged pictures ---------------------------------------------------
    // Whether a picture can be shown: its bitmap is loaded (decoded within
    // the limits) when needed. A picture that cannot be is flagged Damaged
    // and counted, and never counts as present again. Placeholders and
    // drawn stand-ins are always showable.
    bool IsShowable(TImageObject& picture);
    // How many stored pictures were found that cannot be shown.
    int DamagedPictureCount() const { return int(FDamagedKeys.size()); }
    // True once, the first time it is asked after a damaged picture was
    // found: the user is to be told that the picture library is damaged.
    bool TakeDamageNotice();

    // --- grid models of the faces window -------------------------------------
    TGridColumns PersonalArray;
    TGridColumns CommunityArray;
    TGridColumns ImpExpArray;
    void SetPersonalArrayState(bool checked);
    void SetCommunityArrayState(bool checked);

    // Stock pictures of the faces window's grids.
    QImage AddFaceImage;
    QImage AddFaceEmpty;
    QImage SelectedImage;

    // Fills Model::CurrentSettings from OPTIONS, failing closed (see
    // ChallengeSettings::LoadSettingsInForce). When stored settings had to be
    // reset, the user is told so, once in the manager's life.
    void LoadUserSplashScreenSettings();

    // Runs a challenge of the layout in Model::CurrentSettings and reports
    // whether it was passed (the engine in challenge/engine/DefaultIque.h).
    void ShowDefaultIque(const std::function<void(bool passed)>& proc);

private:
    static TImageObject* At(const TImageList& list, int index);
    void RecountUsed();
    void RebindPools();
    static TImageList::iterator FindIn(TImageList& list, const TImageObject* picture);
    void NoteDamaged(TImageObject& picture);

    TImageList FMain;
    TImageList FPersonal;
    TImageList FCommunity;
    TImageList FEmpty;
    TImageList FSession;
    TImageList FUserSession;
    TImageList FForImport;
    TImageList FForImport2;
    int FCommunityUsedCount = 0;
    int FPersonalUsedCount = 0;
    bool FSettingsResetReported = false;
    QSet<quint64> FDamagedKeys; // kind and row ID of pictures that cannot be shown
    bool FDamageReported = false;
    QString FCurrentTagFilter;
    QString FCurrentNameFilter;
};

} // namespace qm
