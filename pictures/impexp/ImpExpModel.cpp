/*
 * Keeps the import/export page's state apart from its widgets. The library's ImpExpArray holds
 * four columns of cells, each with an index into the list shown and a selected flag. The list
 * shown is the import list while faces wait, otherwise the Personal or Community list.
 * LoadImpExpGrid rebuilds the cells after each change of list or mode, and first lets
 * FollowImportList reset the nearness marks when the waiting list has changed. Press and Release
 * receive cells and window points. ImportSelected stores the picked faces, asking through the
 * hooks before marked ones join. ImportZIPFile fills the import list from a pack.
 */
#include "pictures/impexp/ImpExpModel.h"
#include "core/DayNumber.h"
#include "core/LogFile.h"
#include "core/files/FileRoutines.h"
#include "pictures/packs/FacePackFormat.h"
#include "core/text/NumberText.h"
#include "pictures/packs/FacePackReader.h"

#include <QFileInfo>
#include <QSet>

namespace qm {

namespace {
// The progress line of an import: "Imported 3 of 12 faces".
QString ImportedOf(int done, int total)
{
    return QStringLiteral("Imported %1 of %2").arg(done).arg(Counted(total, QStringLiteral("face"), QStringLiteral("faces")));
}
} // namespace

// Any hook may be empty; every call site below checks the one it uses before calling it.
TImpExpModel::TImpExpModel(TFacesPageModel& page, TImpExpHooks hooks) : FPage(page), FHooks(std::move(hooks)) {}

// The size of the waiting list, not FMode, decides whether the page is importing.
bool TImpExpModel::Importing() const { return FPage.Library().GetForImportCount() > 0; }

const TImageList& TImpExpModel::ListShown() const
{
    TLibraryManager& library = FPage.Library();
    // The same test as Importing, so a waiting list always wins over the mode.
    if (library.GetForImportCount() > 0)
        return library.ForImport();
    return FMode == catPersonal ? library.Personal() : library.Community();
}

QString TImpExpModel::GridName() const
{
    if (Importing())
        return QStringLiteral("import");
    return FMode == catPersonal ? QStringLiteral("personal") : QStringLiteral("community");
}

// LoadImpExpGrid gives all four columns the same length, so column 0 gives the row count; it is 0
// before a load or after Cancel cleared the columns.
int TImpExpModel::Rows() const { return int(FPage.Library().ImpExpArray[0].size()); }

TImageObject* TImpExpModel::FaceAt(int column, int row) const
{
    const TGridColumns& cells = FPage.Library().ImpExpArray;
    // Cells outside the grid give nullptr rather than touching the vectors.
    if (column < 0 || column >= Columns || row < 0 || row >= int(cells[size_t(column)].size()))
        return nullptr;
    // Unfilled cells hold -1. The index is checked again against the list shown, so an index that
    // no longer fits that list also gives nullptr.
    const int idx = cells[size_t(column)][size_t(row)].idx;
    const TImageList& list = ListShown();
    return idx >= 0 && idx < int(list.size()) ? list[size_t(idx)].get() : nullptr;
}

bool TImpExpModel::IsSelected(int column, int row) const
{
    const TGridColumns& cells = FPage.Library().ImpExpArray;
    return column >= 0 && column < Columns && row >= 0 && row < int(cells[size_t(column)].size())
        && cells[size_t(column)][size_t(row)].selected;
}

int TImpExpModel::SelectedCount() const
{
    // Only cells holding a face count. ChooseAll also selects the empty cells of the last row, and
    // those must not raise the number.
    int n = 0;
    for (const auto& column : FPage.Library().ImpExpArray)
        for (const TGridItem& cell : column)
            n += cell.idx != -1 && cell.selected ? 1 : 0;
    return n;
}

void TImpExpModel::LoadKnown()
{
    try {
        // Reads the vault anew on every call, so faces stored since the last read are seen.
        FKnown.Load(LibraryUserDB());
    } catch (const std::exception& e) {
        // Nothing is known then: no face is left out or marked, none is lost.
        FKnown = TKnownFaces();
        LogFileAdd(QStringLiteral("TBaseMainForm.ImpExp: the vault's faces cannot be read: ") + QString::fromUtf8(e.what()));
    }
}

void TImpExpModel::FollowImportList()
{
    // A new import list (a pack read, a sync's batch, the second batch) is
    // compared with the vault's faces as they are now.
    const TImageList& waiting = FPage.Library().ForImport();
    // The lists are compared by face pointer and order. A list of the same length with one face
    // replaced counts as new and drops every cached mark.
    bool same = waiting.size() == FMarkedList.size();
    for (size_t i = 0; same && i < waiting.size(); ++i)
        same = waiting[i].get() == FMarkedList[i];
    if (same)
        return;
    FNearness.clear();
    FMarkedList.clear();
    // With nothing waiting there is nothing to mark, so the vault is not read.
    if (waiting.empty())
        return;
    // Marks are computed against the vault as it is when the new list appears.
    LoadKnown();
    for (const TImageObjectPtr& f : waiting)
        FMarkedList.push_back(f.get());
}

const TImpExpModel::TNearness& TImpExpModel::NearnessOf(const TImageObject* face)
{
    // Each face's two nearness flags are computed once, on first request. They stay cached by
    // pointer until FollowImportList sees a different list.
    auto it = FNearness.find(face);
    if (it == FNearness.end()) {
        TNearness near;
        const QImage& picture = face->Image();
        // Own asks the known faces about the user's list (iotUser), LookAlike about the custom one
        // (iotCustom); IsMarked uses only one of the two, depending on the mode.
        near.Own = FKnown.IsNear(picture, iotUser);
        near.LookAlike = FKnown.IsNear(picture, iotCustom);
        it = FNearness.insert(face, near);
    }
    return *it;
}

bool TImpExpModel::IsMarked(const TImageObject* face)
{
    // Browsing never marks, so the cache is only filled while faces wait.
    if (!face || !Importing())
        return false;
    // In personal mode a face near a look-alike is marked; in community mode a face near an own
    // face is marked.
    const TNearness& near = NearnessOf(face);
    // Close to a face of the other list than the one it is to join.
    return FMode == catPersonal ? near.LookAlike : near.Own;
}

bool TImpExpModel::IsMarked(int column, int row) { return IsMarked(FaceAt(column, row)); }

int TImpExpModel::MarkedCount()
{
    if (!Importing())
        return 0;
    int n = 0;
    // Counts over the whole waiting list, not the grid's cells, and takes a copy of the list. The
    // first call may compute the nearness of every waiting face.
    const TImageList waiting = FPage.Library().ForImport();
    for (const TImageObjectPtr& face : waiting)
        n += IsMarked(face.get()) ? 1 : 0;
    return n;
}

QString TImpExpModel::MarkedQuestion(int marked) const
{
    // Singular and plural texts differ throughout. With marked = 3 in personal mode it reads "3 of
    // the chosen faces look like your LookALikes (marked)…".
    const bool one = marked == 1;
    const QString chosen = one ? QStringLiteral("One of the chosen faces looks")
                               : QStringLiteral("%1 of the chosen faces look").arg(marked);
    if (FMode == catPersonal)
        return chosen
            + (one ? QStringLiteral(" like one of your LookALikes (marked). As a Familiar face it would be shown beside "
                                    "its look-alike decoy, and the challenge would become a guess. Take it anyway? No "
                                    "leaves it out.")
                   : QStringLiteral(" like your LookALikes (marked). As Familiar faces they would be shown beside their "
                                    "look-alike decoys, and the challenge would become a guess. Take them anyway? No "
                                    "leaves them out."));
    return chosen
        + (one ? QStringLiteral(" like one of your own faces (marked). As a LookALike it would be shown as a decoy "
                                "beside your face, and the challenge would become a guess. Take it anyway? No leaves it "
                                "out.")
               : QStringLiteral(" like your own faces (marked). As LookALikes they would be shown as decoys beside your "
                                "faces, and the challenge would become a guess. Take them anyway? No leaves them out."));
}

void TImpExpModel::SetCurrentImpExpMode(TCurrentAddTabMode mode)
{
    // The grid is rebuilt even when the mode does not change, which clears every selection.
    FMode = mode;
    LoadImpExpGrid();
}

void TImpExpModel::LoadImpExpGrid()
{
    FollowImportList();
    const int n = int(ListShown().size());
    // Rounds up to whole rows of four: n = 5 gives 2 rows, n = 0 gives none.
    const int rows = (n + 3) / 4;
    TGridColumns& cells = FPage.Library().ImpExpArray;
    // Each column is refilled with default items, so selections never survive a reload.
    for (auto& column : cells)
        column.assign(size_t(rows), TGridItem{});
    // the last face of the list first, row by row
    int idx = n - 1;
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < Columns && idx >= 0; ++column)
            cells[size_t(column)][size_t(row)].idx = idx--;
}

TImpExpModel::TPressAction TImpExpModel::Press(int column, int row, const QPointF& windowPos, bool shift)
{
    // Every press is recorded in window coordinates, so Release can measure how far the pointer
    // moved.
    FDummyPoint = windowPos;
    // Only a shift-press on the top row does anything: column 0 selects all and imports, and the
    // last column deletes all.
    if (column < 0 || column >= Columns || !shift || row != 0)
        return TPressAction::paNone;
    if (column == 0) {
        ChooseAll();
        // Set so that the release that follows does not toggle a cell of row 0 or column 0 after
        // the whole grid was taken.
        FISLongClick = true;
        return TPressAction::paSelectAllAndImport;
    }
    if (column == Columns - 1) {
        DeleteAll();
        return TPressAction::paDeleteAll;
    }
    return TPressAction::paNone;
}

bool TImpExpModel::Release(int column, int row, const QPointF& windowPos)
{
    bool toggled = false;
    const QPointF d = windowPos - FDummyPoint;
    // A release counts as a tap only within TapSlop (10) of the press on both axes. A press at
    // (100, 200) and a release at (108, 195) toggles; a release at (112, 200) does not.
    if (std::abs(d.x()) <= TapSlop && std::abs(d.y()) <= TapSlop && column >= 0 && column < Columns) {
        TGridColumns& cells = FPage.Library().ImpExpArray;
        if (row >= 0 && row < int(cells[size_t(column)].size()) && !(FISLongClick && (row == 0 || column == 0))) {
            TGridItem& cell = cells[size_t(column)][size_t(row)];
            cell.selected = !cell.selected;
            toggled = true;
        }
        FISLongClick = false;
    }
    // The release point becomes the reference point until the next press.
    FDummyPoint = windowPos;
    return toggled;
}

int TImpExpModel::ImportSelected()
{
    const auto progress = [this](const QString& text, int percent) {
        if (FHooks.Progress)
            FHooks.Progress(text, percent);
    };
    TLibraryManager& library = FPage.Library();
    TGridColumns& cells = library.ImpExpArray;
    const TImageList waiting = library.ForImport();
    // A cell counts as picked only when it is selected and its index fits the waiting list.
    const auto picked = [&waiting](const TGridItem& cell) {
        return cell.idx >= 0 && cell.idx < int(waiting.size()) && cell.selected;
    };
    // Marked picks join the list only when the user agrees.
    int marked = 0;
    // Marked picks are counted before anything is stored, so at most one question is asked for the
    // whole batch.
    for (const auto& column : cells)
        for (const TGridItem& cell : column)
            marked += picked(cell) && IsMarked(waiting[size_t(cell.idx)].get()) ? 1 : 0;
    // The No-first question is preferred; without either hook, marked picks are left out.
    const auto& ask = FHooks.AskNoFirst ? FHooks.AskNoFirst : FHooks.Ask;
    // Only an answer of 6 (Yes) takes marked faces; with none marked there is no question.
    const bool takeMarked = marked == 0 || (ask && ask(MarkedQuestion(marked)) == 6);
    progress(QStringLiteral("Opening Album"), 0);
    // An empty waiting list closes the progress window and stores nothing.
    if (library.GetForImportCount() == 0) {
        progress(QString(), 0);
        return 0;
    }
    int total = 0;
    for (const auto& column : cells)
        for (const TGridItem& cell : column)
            total += cell.idx != -1 ? 1 : 0;
    // What the vault holds now: a face stored since the list was read (or
    // earlier in this import) is not stored a second time.
    LoadKnown();
    FLeftOutKnown = 0;
    int leftOutMarked = 0;
    int imported = 0;
    int stored = 0;
    const TImageObjectType kind = FMode == catPersonal ? iotUser : iotCustom;
    for (const auto& column : cells)
        for (const TGridItem& cell : column) {
            if (!picked(cell))
                continue;
            ++imported;
            // The max keeps the percentage free of a division by zero.
            progress(ImportedOf(imported, total), imported * 100 / std::max(1, total));
            const TImageObjectPtr& face = waiting[size_t(cell.idx)];
            // A marked face the user declined is counted apart from faces already in the vault.
            if (!takeMarked && IsMarked(face.get())) {
                ++leftOutMarked;
                continue;
            }
            // A face is passed over when the vault holds its UnickID or its picture.
            if (FKnown.Holds(face->UnickID(), face->Image())) {
                ++FLeftOutKnown;
                continue;
            }
            // The face takes the kind of the page's list, whatever kind it had while waiting.
            face->SetAType(kind);
            // A face of the list comes from elsewhere (the other copy of a
            // sync keeps its own row numbers): it is a new row here, never
            // an update of the row that has its number in this vault. A
            // face of another copy keeps its row identity, so that the
            // copies' merges know it as the same face.
            face->SetID(-1);
            // StoreToDB says why a face could not be stored; such a face is
            // dropped with the import list.
            if (face->StoreToDB(false, true)) {
                // Only a face that was stored joins the library. Adding it to FKnown passes over a
                // later copy in the same list.
                library.AddPicture(face);
                FKnown.Add(kind, face->UnickID(), face->Image());
                ++stored;
            }
        }
    // With the session and import list cleared, the grid rebuild switches the page back to
    // browsing the mode's list.
    library.ClearSession();
    library.ForImport().clear();
    LoadImpExpGrid();
    if (FHooks.Notice) {
        const QString kind = FMode == catPersonal ? QStringLiteral("Personal") : QStringLiteral("Community");
        QString notice = QStringLiteral("Imported ") +
                         Counted(stored, kind + QStringLiteral(" image"), kind + QStringLiteral(" images"));
        if (leftOutMarked > 0)
            notice += leftOutMarked == 1 ? QStringLiteral(". 1 marked face was left out")
                                         : QStringLiteral(". %1 marked faces were left out").arg(leftOutMarked);
        if (FLeftOutKnown > 0)
            notice += FLeftOutKnown == 1 ? QStringLiteral(". 1 face was in the vault already")
                                         : QStringLiteral(". %1 faces were in the vault already").arg(FLeftOutKnown);
        FHooks.Notice(notice);
    }
    if (FHooks.ListChanged)
        FHooks.ListChanged(FMode);
    // Rebuilds the grid again after the ListChanged hook has reloaded the Add page's list.
    SetCurrentImpExpMode(FMode);
    progress(QString(), 0);
    // The pack is offered for deletion only after its faces are stored.
    AskToDeleteSource();
    // A second batch waits behind: it holds look-alikes of a database sync.
    if (library.GetForImport2Count() > 0) {
        // The second batch becomes the import list. The community switch rebuilds the grid, and
        // because the list is new, the marks start anew.
        library.ForImport() = library.ForImport2();
        library.ForImport2().clear();
        SetCurrentImpExpMode(catCommunity);
    }
    return stored;
}

int TImpExpModel::ChooseAll()
{
    // Selects every cell, empty ones included; picked() skips the empty ones during the import.
    for (auto& column : FPage.Library().ImpExpArray)
        for (TGridItem& cell : column)
            cell.selected = true;
    return ImportSelected();
}

void TImpExpModel::RejectAll()
{
    for (auto& column : FPage.Library().ImpExpArray)
        for (TGridItem& cell : column)
            cell.selected = false;
    // The source file is offered for deletion before Cancel drops the waiting faces.
    AskToDeleteSource();
    Cancel();
}

void TImpExpModel::Cancel()
{
    TLibraryManager& library = FPage.Library();
    // With nothing waiting, Cancel drops the second batch and leaves for the Add page.
    if (library.GetForImportCount() == 0) {
        library.ForImport2().clear();
        if (FHooks.ShowAddTab)
            FHooks.ShowAddTab();
        return;
    }
    // With faces waiting, only the first batch is dropped and the page returns to Familiar.
    for (auto& column : library.ImpExpArray)
        column.clear();
    library.ForImport().clear();
    if (FHooks.ListChanged)
        FHooks.ListChanged(catPersonal);
    SetCurrentImpExpMode(catPersonal);
}

bool TImpExpModel::DeleteAll()
{
    // Cleared first, so a message left from an earlier failure is not shown again.
    FLastError.clear();
    const QString question = FMode == catPersonal ? QStringLiteral("Delete all Familiar Faces?")
                                                  : QStringLiteral("Delete all LookALikes Faces?");
    // No Ask hook, or any answer but 6, changes nothing and counts as success.
    if (!FHooks.Ask || FHooks.Ask(question) != 6)
        return true;
    const bool ok = FPage.DeleteAll(FMode);
    if (!ok)
        FLastError = FPage.LastError();
    // The Add page's list and this grid are reloaded even when the delete failed.
    if (FHooks.ListChanged)
        FHooks.ListChanged(FMode);
    LoadImpExpGrid();
    return ok;
}

void TImpExpModel::AskToDeleteSource()
{
    // The name is kept before it is cleared, so the question and the delete use it.
    const QString file = FFileForDelete;
    if (file.isEmpty() || !QFileInfo::exists(file))
        return;
    // Asked once: whatever the answer, a later import does not ask again.
    FFileForDelete.clear();
    // A failed delete is reported only when the answer was Yes and a Notice hook is set.
    if (FHooks.Ask && FHooks.Ask(QStringLiteral("Delete source file?")) == 6 && !DeleteFile(file) && FHooks.Notice)
        FHooks.Notice(QStringLiteral("The pack could not be deleted"));
}

bool TImpExpModel::ImportZIPFile(const QString& fileName, TCurrentAddTabMode mode)
{
    TLibraryManager& library = FPage.Library();
    // Any earlier waiting list is dropped before the pack is read.
    library.ForImport().clear();
    try {
        library.PrepareAddFaceImages();
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("TBaseMainForm.ImportZIPFile: ") + QString::fromUtf8(e.what()));
    }
    const auto progress = [this](const QString& text, int percent) {
        if (FHooks.Progress)
            FHooks.Progress(text, percent);
    };
    progress(QStringLiteral("Opening Album"), 0);
    // The left-out counts and the refusal describe only this pack.
    FLeftOutKnown = 0;
    FLeftOutOverLimit = 0;
    FLimitRefusal.clear();
    TFacePackReader reader(fileName);
    if (!reader.Open()) {
        LogFileAdd(QStringLiteral("TBaseMainForm.ImportZIPFile: ") + reader.ErrorText() + QStringLiteral(": ") + fileName);
        // When the pack as a whole was refused for a limit, that refusal is kept for the page's
        // message.
        if (reader.ErrorIsLimit())
            FLimitRefusal = reader.ErrorText();
        progress(QString(), 0);
        return false;
    }
    const QList<TPackLine>& lines = reader.PictureLines();
    const int total = int(lines.size());
    int done = 0;
    // Faces the vault holds, and second copies within the pack, stay out.
    LoadKnown();
    QSet<QByteArray> read;
    for (const TPackLine& line : lines) {
        ++done;
        progress(ImportedOf(done, total), TFacePackReader::ProgressPercent(done, total));
        const ImageDecode::TResult picture = reader.ReadPicture(line);
        if (!picture.Ok()) {
            LogFileAdd(QStringLiteral("TBaseMainForm.ImportZIPFile: %1 left out: %2").arg(line.EntryName, picture.Refusal));
            // Every over-limit picture is counted; only the refusal of the first one is kept.
            if (picture.OverLimit && FLeftOutOverLimit++ == 0)
                FLimitRefusal = picture.Refusal;
            continue;
        }
        // a face travels at most 71 x 71; a larger one is reduced as the
        // writers would
        const QImage reduced = FacePack::ReduceFace(picture.Image);
        // Duplicates are compared on the reduced picture. Two entries that reduce alike count as
        // one face, the second left out.
        const QByteArray key = TKnownFaces::PictureKey(reduced);
        if (FKnown.HoldsPicture(reduced) || read.contains(key)) {
            LogFileAdd(QStringLiteral("TBaseMainForm.ImportZIPFile: %1 left out: the vault (or the pack before it) "
                                      "holds this face already")
                           .arg(line.EntryName));
            ++FLeftOutKnown;
            continue;
        }
        // The key is added only after both checks, so the first copy of a face is kept.
        read.insert(key);
        auto face = std::make_shared<TImageObject>();
        // -1 as the row ID; ImportSelected sets -1 again before storing.
        face->SetID(-1);
        face->SetDateCreated(NowAsStamp());
        face->SetImageTag(line.Tag);
        face->SetUsed(false);
        face->SetImage(reduced);
        face->SetAType(mode == catPersonal ? iotUser : iotCustom);
        library.ForImport().push_back(std::move(face));
    }
    reader.Close();
    // Switching to the mode rebuilds the grid on the new list, which also starts the marks anew.
    SetCurrentImpExpMode(mode);
    progress(QString(), 0);
    // With no face read, no file is remembered, so nothing is offered for deletion.
    if (library.GetForImportCount() == 0)
        return false;
    // Remembered so that AskToDeleteSource can offer it once, after the import or Reject All.
    FFileForDelete = fileName;
    return true;
}

QList<TPackItem> TImpExpModel::SelectedPackItems() const
{
    QList<TPackItem> items;
    const TImageList& list = ListShown();
    const TGridColumns& cells = FPage.Library().ImpExpArray;
    // Items come column by column, not in grid order.
    for (const auto& column : cells)
        for (const TGridItem& cell : column)
            if (cell.idx >= 0 && cell.idx < int(list.size()) && cell.selected) {
                TImageObjectPtr face = list[size_t(cell.idx)];
                // The lambda captures the shared pointer. The face stays alive until the exporter
                // calls it, and the image is fetched only then.
                items.append({face->ID(), face->ImageTag(), [face] { return face->GetImage(); }});
            }
    return items;
}

QList<TPackItem> TImpExpModel::PackItemsOf(const std::vector<TImageObject*>& faces) const
{
    QList<TPackItem> items;
    for (TImageObject* raw : faces)
        if (TImageObjectPtr face = FPage.Shared(raw))
            items.append({face->ID(), face->ImageTag(), [face] { return face->GetImage(); }});
    return items;
}

} // namespace qm
