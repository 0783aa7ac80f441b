#pragma once
#include "pictures/faces/FacesPageModel.h"
#include "pictures/packs/FacePackExport.h"

#include <QPointF>
#include <QString>
#include <functional>

namespace qm {

// What the import/export page needs of the faces window around it.
struct TImpExpHooks {
    // The shared Yes/No question (6 for Yes), the faces window hidden
    // meanwhile.
    std::function<int(const QString& question)> Ask;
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
    // store succeeded join that list. Gives the number stored.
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

    // Reads a face pack into the import list (as kind of mode) and switches
    // the page to it. True when at least one face was read; the pack is
    // then offered for deletion after the import.
    bool ImportZIPFile(const QString& fileName, TCurrentAddTabMode mode);

    // The selected faces of the page (browsing), column by column, as pack
    // items.
    QList<TPackItem> SelectedPackItems() const;
    // The picked faces of an Add page grid, as pack items.
    QList<TPackItem> PackItemsOf(const std::vector<TImageObject*>& faces) const;

private:
    void AskToDeleteSource();

    TFacesPageModel& FPage;
    TImpExpHooks FHooks;
    TCurrentAddTabMode FMode = catPersonal;
    QString FFileForDelete;
    QPointF FDummyPoint{-1000, -1000};
    bool FISLongClick = false;
    QString FLastError;
};

} // namespace qm
