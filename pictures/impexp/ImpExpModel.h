#pragma once
#include "pictures/compare/KnownFaces.h"
#include "pictures/faces/FacesPageModel.h"
#include "pictures/packs/FacePackExport.h"

#include <QHash>
#include <QPointF>
#include <QString>
#include <functional>
#include <vector>

namespace qm {

// What the import/export page needs of the faces window around it.
struct TImpExpHooks {
    // The shared Yes/No question (6 for Yes), the faces window hidden
    // meanwhile.
    std::function<int(const QString& question)> Ask;
    // The same with No chosen first (Ask when not given).
    std::function<int(const QString& question)> AskNoFirst;
    // A short notice the user should see (the window's hint bubble).
    std::function<void(const QString& text)> Notice;
    // A list of the Add page changed: the Add page is to be prepared anew
    // and its grid of that list refilled.
    std::function<void(TCurrentAddTabMode mode)> ListChanged;
    // Cancel with nothing waiting goes back to the Add page.
    std::function<void()> ShowAddTab;
    // The shared progress window: text and percent; an empty text closes it.
    std::function<void(const QString& text, int percent)> Progress;
};

// The faces window's import/export page without its window: one list in a
// four-column grid (ImpExpArray of the picture library), browsing the
// Familiar or LookALikes faces, or importing the faces waiting in the
// import list (read from a pack, or handed over by a database sync).
//
// A face the vault holds already (TKnownFaces: by row identity or as the
// same picture, in either list) is never stored again: a pack's copy is
// left out when the pack is read, and the import passes over any that
// remain. A waiting face that the duplicate finder's signature puts close
// to a face of the other list than the one it is to join is marked, and
// the import asks before it takes marked faces: as a decoy beside the
// user's own face (or the other way round) it would make the challenge a
// guess.
class TImpExpModel {
public:
    static constexpr int Columns = 4;
    static constexpr int CellSize = 83;
    static constexpr int TapSlop = 10;

    TImpExpModel(TFacesPageModel& page, TImpExpHooks hooks);

    TLibraryManager& Library() { return FPage.Library(); }
    TCurrentAddTabMode Mode() const { return FMode; }
    bool Importing() const;
    int Rows() const;
    // The list the grid shows (import list while faces wait).
    const TImageList& ListShown() const;
    // "import", "personal" or "community".
    QString GridName() const;
    // The face in a cell, nullptr for an empty cell.
    TImageObject* FaceAt(int column, int row) const;
    bool IsSelected(int column, int row) const;
    // Cells holding a face that are selected.
    int SelectedCount() const;
    // Whether the face in a cell is marked: it looks like a face of the
    // list other than the page's (its look-alike as a decoy, or the other
    // way round). Only waiting faces are marked.
    bool IsMarked(int column, int row);
    // The waiting faces marked for the page's list.
    int MarkedCount();
    // The faces of the last pack read that the vault held already (left
    // out), and of the last import that it held by then (passed over).
    int LeftOutKnown() const { return FLeftOutKnown; }
    // The pictures of the last pack read that were left out for a limit
    // (their size, or the pack's), and the first such refusal, which names
    // the limit; or, when the pack itself was refused for a limit (its
    // entries, its index), that refusal.
    int LeftOutOverLimit() const { return FLeftOutOverLimit; }
    QString LimitRefusal() const { return FLimitRefusal; }
    QString SelCountText() const { return QStringLiteral("%1 faces selected").arg(SelectedCount()); }
    QString FileForDelete() const { return FFileForDelete; }

    // Switches the page to a list (reloading its grid).
    void SetCurrentImpExpMode(TCurrentAddTabMode mode);
    // Rebuilds the grid model: (n + 3) div 4 rows, the last face of the
    // list first.
    void LoadImpExpGrid();

    // --- the pointer on the grid (cell -1 when outside the columns) -------
    enum class TPressAction { paNone, paSelectAllAndImport, paDeleteAll };
    TPressAction Press(int column, int row, const QPointF& windowPos, bool shift);
    // True when the release toggled a cell.
    bool Release(int column, int row, const QPointF& windowPos);

    // --- commands ------------------------------------------------------------
    // Imports the selected faces into the page's list; only faces whose
    // store succeeded join that list. Selected faces that are marked are
    // taken only when the user agrees (MarkedQuestion); otherwise they are
    // left out. Gives the number stored.
    int ImportSelected();
    // Choose All: every cell selected, then the import.
    int ChooseAll();
    // Reject All: nothing selected, the source file offered for deletion,
    // then Cancel.
    void RejectAll();
    // Cancel: with faces waiting they are dropped and the page browses
    // Familiar; otherwise the second batch goes and the Add page shows.
    void Cancel();
    // Delete all faces of the page's list, after the question. False when
    // the delete failed (nothing changed; LastError says why).
    bool DeleteAll();
    QString LastError() const { return FLastError; }

    // The question asked before marked faces join the page's list.
    QString MarkedQuestion(int marked) const;

    // Reads a face pack into the import list (as kind of mode) and switches
    // the page to it; faces the vault holds already, and second copies of a
    // face within the pack, are left out (LeftOutKnown), and so are
    // pictures beyond a limit (LeftOutOverLimit). True when at least
    // one face was read; the pack is then offered for deletion after the
    // import.
    bool ImportZIPFile(const QString& fileName, TCurrentAddTabMode mode);

    // The selected faces of the page (browsing), column by column, as pack
    // items.
    QList<TPackItem> SelectedPackItems() const;
    // The picked faces of an Add page grid, as pack items.
    QList<TPackItem> PackItemsOf(const std::vector<TImageObject*>& faces) const;

private:
    void AskToDeleteSource();
    // The vault's faces, read anew.
    void LoadKnown();
    // Marks of the waiting faces, each computed when first asked for; a
    // new import list (seen when the grid is loaded) starts them anew.
    void FollowImportList();
    struct TNearness {
        bool Own = false;       // close to an own face
        bool LookAlike = false; // close to a look-alike
    };
    const TNearness& NearnessOf(const TImageObject* face);
    bool IsMarked(const TImageObject* face);

    TFacesPageModel& FPage;
    TImpExpHooks FHooks;
    TCurrentAddTabMode FMode = catPersonal;
    QString FFileForDelete;
    QPointF FDummyPoint{-1000, -1000};
    bool FISLongClick = false;
    QString FLastError;
    TKnownFaces FKnown;
    // The import list the marks were made for (its faces, in order).
    std::vector<const TImageObject*> FMarkedList;
    QHash<const TImageObject*, TNearness> FNearness;
    int FLeftOutKnown = 0;
    int FLeftOutOverLimit = 0;
    QString FLimitRefusal;
};

} // namespace qm
